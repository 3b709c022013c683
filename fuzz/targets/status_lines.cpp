// The status output of a package and of an uninstaller as the runners read it: bytes
// from a pipe in chunks cut anywhere, each chunk counted up to its first NUL and decoded
// in the code page that the stream's own "Encode=" lines chose, then parsed by both
// runners. The first input byte picks where the chunks are cut.
#include "fuzz_support.h"

#include "base/log.h"
#include "base/text.h"
#include "install/installer.h"
#include "install/uninstaller.h"

#include <cstring>
#include <set>

namespace {

// Every text event carries either a value of the stream (at most kStatusValueMax
// characters) or one of the runners' own messages.
void CheckEvent(int code, double, const wchar_t* text) {
  FUZZ_CHECK(text != nullptr);
  FUZZ_CHECK(std::wcslen(text) <= kStatusValueMax);
  static const std::set<int> known = {
      IST_CODE_PROGRESS, INSTALL_SUCCESS, IST_CODE_FAIL, IST_CODE_INSTPATH, IST_CODE_EXEPATH,
      IST_CODE_UNINSTEXEPATH, IST_CODE_UNINSTEP, IST_CODE_STARTURL, IST_CODE_STARTUPSTYLE,
      IST_CODE_TOPSHOWDETENTION, IST_CODE_FINISHCLOSEDETENTION, IST_CODE_MESSAGE,
      UNIST_CODE_PROGRESS, UNIST_CODE_SUCCESS, UNIST_CODE_ERROR};
  FUZZ_CHECK(known.count(code) == 1);
}

}  // namespace

// The runner logs the paths it is told; the lines are formatted but not written out.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Utils::SetLogSink([](const wchar_t*) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Input input(data, size);
  uint32_t cut = input.Byte();
  // Odd seeds cut small chunks (1-16 bytes), even ones up to the reader's 1 KiB.
  const uint32_t span = (cut & 1) ? 16 : 1024;
  const std::string stream = input.Rest();

  CInstaller installer(CheckEvent, L"\"package.exe\"", L"", true, true, true);
  CUninstaller uninstaller(CheckEvent, L"uninst.exe", L"folder");
  size_t at = 0;
  while (at < stream.size()) {
    cut = cut * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (cut >> 16) % span, stream.size() - at);
    std::string chunk = stream.substr(at, n);
    at += n;
    chunk.resize(std::strlen(chunk.c_str()));
    const int a = installer.Parse(Utils::CodePageToWide(chunk, installer.m_CodePage));
    const int b = uninstaller.Parse(Utils::CodePageToWide(chunk, uninstaller.m_CodePage));
    FUZZ_CHECK(a == kParseNone || a == kParseSuccess || a == kParseFailure);
    FUZZ_CHECK(b == kParseNone || b == kParseSuccess || b == kParseFailure);
  }
  return 0;
}

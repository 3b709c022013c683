// The status output of a package and of an uninstaller as the runners read it: bytes
// from a pipe in chunks cut anywhere, joined into whole lines, each line decoded in the
// code page that the stream's own "Encode=" lines chose, then parsed by both runners.
// Wherever the cuts fall, the lines are those of the whole stream read at once. The
// first input byte picks where the chunks are cut.
#include "fuzz_support.h"

#include "base/log.h"
#include "base/text.h"
#include "install/installer.h"
#include "install/uninstaller.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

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
  StatusLineAssembler assembler;
  std::vector<std::string> lines;
  auto parse = [&](const std::string& line) {
    lines.push_back(line);
    FUZZ_CHECK(line.size() <= StatusLineAssembler::kMaxLineBytes);
    FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\0') == std::string::npos);
    const int a = installer.Parse(Utils::CodePageToWide(line, installer.m_CodePage));
    const int b = uninstaller.Parse(Utils::CodePageToWide(line, uninstaller.m_CodePage));
    FUZZ_CHECK(a == kParseNone || a == kParseSuccess || a == kParseFailure);
    FUZZ_CHECK(b == kParseNone || b == kParseSuccess || b == kParseFailure);
  };
  size_t at = 0;
  while (at < stream.size()) {
    cut = cut * 1103515245u + 12345u;
    const size_t n = std::min<size_t>(1 + (cut >> 16) % span, stream.size() - at);
    for (const std::string& line : assembler.Feed(stream.data() + at, n)) parse(line);
    at += n;
  }
  std::string last;
  if (assembler.Finish(last)) parse(last);

  StatusLineAssembler whole;
  std::vector<std::string> expected = whole.Feed(stream.data(), stream.size());
  if (whole.Finish(last)) expected.push_back(last);
  FUZZ_CHECK(lines == expected);
  return 0;
}

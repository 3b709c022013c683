#include "kv_system.h"

#include "base/probes.h"
#include "base/system.h"
#include "base/text.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace korvel::analytics::kvsys {

char PathSeparator() { return '\\'; }


// Unlike the installer's own test, a missing IsWow64Process entry falls back to the
// native processor architecture too.
bool Is64BitSystem() {
  // For a 32-bit program, running under WOW64 means that Windows is 64-bit. The processor is asked
  // only when the query gives no answer.
  bool wow64 = false;
  if (Utils::QueryWow64(wow64) == Utils::Wow64Query::Answered) return wow64;
  return Utils::NativeProcessorIs64Bit();
}

namespace {
std::string ShortFolder(int csidl) {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  wchar_t shortPath[MAX_PATH] = {};
  const DWORD n = GetShortPathNameW(folder, shortPath, MAX_PATH);
  // 0 reports a failure; a buffer that is too small returns the needed size, which is at least
  // MAX_PATH. Either way shortPath holds no usable name.
  if (n == 0 || n >= MAX_PATH) return {};
  return Utils::WideToUtf8(shortPath);
}
}  // namespace

std::string DataRoot() {
  const std::wstring overridden = Utils::GetEnv(L"ZV_ANALYTICS_DATA_ROOT");
  if (!overridden.empty()) return Utils::WideToUtf8(overridden);
  unsigned major = 0, minor = 0, build = 0;
  const bool known = Utils::GetNtVersionNumbers(major, minor, build);
  // Windows 7 is 6.1: version 6.0 takes the common documents, 6.1 and 10.0 the local folder. An
  // unreadable version counts as older.
  const bool win7OrLater = known && (major > 6 || (major == 6 && minor >= 1));
  return ShortFolder(win7OrLater ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_DOCUMENTS);
}

std::string ProgramPath() { return Utils::WideToUtf8(Utils::GetModulePath()); }

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Utils::Utf8ToWide(path).c_str());
  // The error value has every bit set, the directory bit included, so it must be ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) { return Utils::FileExists(Utils::Utf8ToWide(path)); }

void OpenStream(std::fstream& stream, const std::string& path, std::ios::openmode mode) {
  stream.open(Utils::Utf8ToWide(path).c_str(), mode);
}

// Creates the last folder of the path only, and returns false when it already exists.
bool MakeDirectory(const std::string& path) {
  return CreateDirectoryW(Utils::Utf8ToWide(path).c_str(), nullptr) != FALSE;
}

bool UserLocaleNames(std::string& language, std::string& country) {
  char lang[16] = {}, ctry[16] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, lang, sizeof lang) <= 0) return false;
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, ctry, sizeof ctry) <= 0) return false;
  // Copied once both queries have succeeded, so a failure leaves the caller's texts unchanged.
  language = lang;
  country = ctry;
  return true;
}

void ScreenSize(int& width, int& height) {
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace korvel::analytics::kvsys

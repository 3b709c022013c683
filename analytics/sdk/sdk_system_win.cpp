/*
 * Answers the time and file calls through Windows functions, converting UTF-8 paths to wide text
 * first, because the narrow functions would read the bytes in the process's code page.
 */
#include "analytics/sdk/sdk_system.h"

#include <windows.h>

#include <time.h>

#include "base/text.h"

namespace collect_sdk {

bool LocalTimeOf(int64_t seconds, LocalTimeParts& out) {
  __time64_t t = static_cast<__time64_t>(seconds);
  struct tm tm {};
  if (_localtime64_s(&tm, &t) != 0) return false;
  out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) {
  return _wfopen(Utils::Utf8ToWide(path).c_str(), Utils::Utf8ToWide(mode).c_str());
}

bool IsDirectoryUtf8(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Utils::Utf8ToWide(path).c_str());
  // A failed lookup returns all bits set, the directory bit included, so it must be ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RenameFileUtf8(const std::string& from, const std::string& to) {
  // Without the replace flag the move fails when the target already exists.
  return MoveFileExW(Utils::Utf8ToWide(from).c_str(), Utils::Utf8ToWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemoveFileUtf8(const std::string& path) {
  return DeleteFileW(Utils::Utf8ToWide(path).c_str()) != 0;
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

}  // namespace collect_sdk

/*
 * Answers the time and file calls with POSIX and C library functions, passing path bytes through
 * unchanged.
 */
#include "analytics/sdk/sdk_system.h"

#include <sys/stat.h>
#include <time.h>

#include <cstdio>

namespace collect_sdk {

bool LocalTimeOf(int64_t seconds, LocalTimeParts& out) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (!localtime_r(&t, &tm)) return false;
  // The C library counts years from 1900 and months from 0, so 121 and 2 become 2021 and 3.
  out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return true;
}

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool IsDirectoryUtf8(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenameFileUtf8(const std::string& from, const std::string& to) {
  // rename replaces an existing file in one step.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFileUtf8(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool EndsWithSeparator(const std::string& path) { return !path.empty() && path.back() == '/'; }

}  // namespace collect_sdk

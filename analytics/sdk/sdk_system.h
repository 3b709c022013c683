// The few system services the SDK needs, implemented for Win32 (sdk_system_win.cpp)
// and natively (sdk_system_posix.cpp). Paths are UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace collect_sdk {

struct LocalTimeParts {
  int year, month, day, hour, minute, second;
};

// The local time of seconds since 1970-01-01 UTC; false when the system cannot convert it.
bool LocalTimeOf(int64_t seconds, LocalTimeParts& out);

// std::fopen with a UTF-8 path (a wide path on Windows).
std::FILE* OpenFileUtf8(const std::string& path, const char* mode);
bool IsDirectoryUtf8(const std::string& path);
// Replaces to with from.
bool RenameFileUtf8(const std::string& from, const std::string& to);
bool RemoveFileUtf8(const std::string& path);

// The separator that ends a folder path on this system ('\\' also counts on Windows).
bool EndsWithSeparator(const std::string& path);

}  // namespace collect_sdk

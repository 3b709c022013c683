// INI profile access with the semantics of the system's private-profile functions:
// section and key names match case-insensitively, values are trimmed of blanks, and a
// value wrapped in one pair of matching quotes loses them. On Windows these are the
// real GetPrivateProfile*/WritePrivateProfileStringW calls.
#pragma once

#include <string>

namespace Utils {

// At most (capacity - 1) characters of the value, or the default when the file, the
// section or the key is missing.
std::wstring ReadIniString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& defaultValue, const std::wstring& path,
                               size_t capacity = 260);
// GetPrivateProfileIntW: leading decimal digits (with sign); a value that is not a
// number reads as 0; a missing key gives the default.
int ReadIniInt(const std::wstring& section, const std::wstring& key, int defaultValue,
                   const std::wstring& path);
// Creates the file (not its folder) when needed; false when it cannot be written.
bool WriteIniString(const std::wstring& section, const std::wstring& key,
                        const std::wstring& value, const std::wstring& path);

}  // namespace Utils

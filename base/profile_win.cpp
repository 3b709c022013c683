/*
 * Hands INI access to the Win32 private-profile calls, which do the name matching, trimming and
 * quote removal themselves.
 */
#include "profile.h"

#include <windows.h>

#include <vector>

namespace Utils {

std::wstring ReadIniString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& defaultValue, const std::wstring& path,
                               size_t capacity) {
  // At least one character, to hold the terminator; a capacity of 0 therefore gives an empty
  // string.
  std::vector<wchar_t> buffer(capacity ? capacity : 1, L'\0');
  const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), defaultValue.c_str(),
                                           buffer.data(), static_cast<DWORD>(buffer.size()),
                                           path.c_str());
  // n leaves out the terminator, also when the value was cut to fit.
  return std::wstring(buffer.data(), n);
}

int ReadIniInt(const std::wstring& section, const std::wstring& key, int defaultValue,
                   const std::wstring& path) {
  // The call returns an unsigned number; the cast turns a stored "-5" back into -5.
  return static_cast<int>(GetPrivateProfileIntW(section.c_str(), key.c_str(), defaultValue, path.c_str()));
}

bool WriteIniString(const std::wstring& section, const std::wstring& key,
                        const std::wstring& value, const std::wstring& path) {
  return WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), path.c_str()) != FALSE;
}

}  // namespace Utils

#include "log_file.h"

#include <windows.h>

#include <cstdio>
#include <share.h>

namespace Utils {

std::wstring TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return {};
  std::wstring folder(buffer, length);
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// Shared for reading, so the file can be looked at while the installer runs.
FILE* OpenLogStream(const std::wstring& path) { return _wfsopen(path.c_str(), L"wb", _SH_DENYWR); }

}  // namespace Utils

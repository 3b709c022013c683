/*
 * Supplies the native temporary folder and log stream; a folder that is only "/" keeps its slash,
 * being the root.
 */
#include "log_file.h"

#include "system.h"
#include "text.h"

#include <cstdio>

namespace Utils {

std::wstring TemporaryFolder() {
  std::wstring folder = GetEnv(L"TMPDIR");
  if (folder.empty()) folder = L"/tmp";
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  return folder;
}

FILE* OpenLogStream(const std::wstring& path) { return fopen(WideToUtf8(path).c_str(), "wb"); }

}  // namespace Utils

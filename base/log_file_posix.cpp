#include "log_file.h"

#include "system.h"
#include "text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace Utils {

std::wstring TemporaryFolder() {
  std::wstring folder = GetEnv(L"TMPDIR");
  if (folder.empty()) folder = L"/tmp";
  while (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  return folder;
}

FILE* CreateLogStream(const std::wstring& path) {
  const int fd = open(WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "wb");
  if (!file) close(fd);
  return file;
}

}  // namespace Utils

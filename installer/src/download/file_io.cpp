#include "file_io.h"

#include "base/system.h"

namespace DownloadFiles {

FILE* Open(const std::wstring& path, const char* mode) {
  FILE* fp = Utils::OpenFile(path, mode);
  if (fp) std::setvbuf(fp, nullptr, _IOFBF, kStdioBufferBytes);
  return fp;
}

int64_t Size(const std::wstring& path) { return Utils::FileSize(path); }

void Remove(const std::wstring& path) { Utils::RemoveFile(path); }

bool Rename(const std::wstring& from, const std::wstring& to) { return Utils::RenameFile(from, to); }

}  // namespace DownloadFiles

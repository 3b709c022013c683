/*
 * Wraps the C run time's file calls, adding a large stream buffer and 64-bit sizes.
 */
#include "file_io.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace DownloadFiles {

FILE* Open(const std::string& ansiPath, const char* mode) {
  FILE* fp = std::fopen(ansiPath.c_str(), mode);
  // setvbuf must precede any read or write on the stream; with a null buffer the run time
  // allocates the memory and frees it at fclose.
  if (fp) std::setvbuf(fp, nullptr, _IOFBF, kStdioBufferBytes);
  return fp;
}

int64_t Size(const std::string& ansiPath) {
#ifdef _WIN32
  struct _stat64 info;
  if (_stat64(ansiPath.c_str(), &info) != 0) return -1;
#else
  struct stat info;
  if (stat(ansiPath.c_str(), &info) != 0) return -1;
#endif
  return static_cast<int64_t>(info.st_size);
}

void Remove(const std::string& ansiPath) { std::remove(ansiPath.c_str()); }

bool Rename(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

}  // namespace DownloadFiles

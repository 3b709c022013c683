#include "integrity.h"

#include "file_io.h"
#include "base/md5.h"

#include <vector>

std::string Md5FromUrl(const std::string& url) {
  const size_t last = url.rfind('/');
  if (last == std::string::npos || last == 0) return std::string();
  const size_t previous = url.rfind('/', last - 1);
  if (previous == std::string::npos) return std::string();
  return url.substr(previous + 1, last - previous - 1);
}

std::string FileMd5(const std::string& ansiPath) {
  if (ansiPath.empty()) return std::string();
  FILE* fp = DownloadFiles::Open(ansiPath, "rb");
  if (!fp) return std::string();
  // Large reads: a 1 KiB read per call is what makes digesting slow under Wine.
  std::vector<unsigned char> block(256 * 1024);
  Utils::Md5 md5;
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), fp);
    if (got == 0) break;
    md5.Update(block.data(), got);
  }
  std::fclose(fp);
  uint8_t digest[16];
  md5.Final(digest);
  return Utils::Md5::ToHex(digest);
}

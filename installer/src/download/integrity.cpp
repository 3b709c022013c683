#include "integrity.h"

#include "file_io.h"

#include <vector>

std::string Md5FromUrl(const std::string& url) {
  const size_t last = url.rfind('/');
  if (last == std::string::npos || last == 0) return std::string();
  const size_t previous = url.rfind('/', last - 1);
  if (previous == std::string::npos) return std::string();
  return url.substr(previous + 1, last - previous - 1);
}

bool DigestFile(const std::wstring& path, Utils::Md5& md5, int64_t* bytes) {
  if (bytes) *bytes = 0;
  if (path.empty()) return false;
  FILE* fp = DownloadFiles::Open(path, "rb");
  if (!fp) return false;
  // Large reads: a 1 KiB read per call is what makes digesting slow under Wine.
  std::vector<unsigned char> block(256 * 1024);
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), fp);
    if (got == 0) break;
    ok = md5.Update(block.data(), got) && ok;
    if (bytes) *bytes += static_cast<int64_t>(got);
  }
  // A read error is not the end of the file: the digest would be of a shorter one.
  if (std::ferror(fp)) ok = false;
  std::fclose(fp);
  return ok;
}

std::string FileMd5(const std::wstring& path) {
  Utils::Md5 md5;
  uint8_t digest[16];
  if (!DigestFile(path, md5, nullptr) || !md5.Final(digest)) return std::string();
  return Utils::Md5::ToHex(digest);
}

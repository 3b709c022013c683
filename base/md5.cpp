/*
 * Turns a digest into text and offers the digest of a whole buffer as one call.
 */
#include "md5.h"

namespace Utils {

std::string Md5::ToHex(const uint8_t digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    // The high half of a byte comes first, so 0x3a becomes "3a".
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return text;
}

std::string Md5Hex(const void* data, size_t size) {
  Md5 md5;
  uint8_t digest[16];
  if (!md5.Update(data, size) || !md5.Final(digest)) return std::string();
  return Md5::ToHex(digest);
}

}  // namespace Utils

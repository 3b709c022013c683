// MD5 (RFC 1321): the digest the download service puts into the package address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Utils {

class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t size);
  // Finishes the digest; the object must not be updated afterwards.
  void Final(uint8_t digest[16]);
  // The 16 bytes as 32 lowercase hexadecimal digits.
  static std::string ToHex(const uint8_t digest[16]);

 private:
  void Blocks(const uint8_t* data, size_t count);

  uint32_t m_State[4];
  uint64_t m_Length = 0;  // bytes fed so far
  uint8_t m_Buffer[64];
  size_t m_Buffered = 0;
};

// The MD5 of a byte string as 32 lowercase hexadecimal digits.
std::string Md5Hex(const void* data, size_t size);

}  // namespace Utils

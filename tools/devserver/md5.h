// A streaming MD5 (RFC 1321) for the server's package digests. The server keeps its own
// so that the installer's digest check is compared against an independent computation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devserver {

class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t size);
  std::string HexDigest();  // finishes the digest; call once

 private:
  void Block(const uint8_t* block);

  uint32_t m_State[4];
  uint64_t m_Length = 0;  // bytes fed so far
  uint8_t m_Buffer[64];
  size_t m_Buffered = 0;
};

}  // namespace devserver

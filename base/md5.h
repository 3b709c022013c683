// MD5 (RFC 1321): the digest the download service puts into the package address.
// The system computes it in the Windows build (CNG, bcrypt.dll) and OpenSSL's libcrypto
// in the native build; md5_win.cpp and md5_posix.cpp hold the two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Utils {

// One digest in progress. A digest that cannot be computed (the provider cannot be
// opened, or it refuses the data) fails for good: every later Update and the Final give
// false until Reset, so a caller can never take a partial state for a result.
// Not thread-safe; distinct objects may be used on distinct threads.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  bool Update(const void* data, size_t size);
  // Finishes the digest (zeros when it failed); the object must be Reset before it is
  // used again.
  bool Final(uint8_t digest[16]);
  // Starts a new, empty digest.
  void Reset();
  bool Failed() const { return !m_State; }

  // The 16 bytes as 32 lowercase hexadecimal digits.
  static std::string ToHex(const uint8_t digest[16]);

 private:
  struct State;  // the platform's hash object
  struct Release {
    void operator()(State* state) const;
  };
  std::unique_ptr<State, Release> m_State;  // null once failed or finished
};

// The MD5 of a byte string as 32 lowercase hexadecimal digits; empty when it cannot be
// computed.
std::string Md5Hex(const void* data, size_t size);

}  // namespace Utils

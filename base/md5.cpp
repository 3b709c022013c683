#include "md5.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

#define ZV_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define ZV_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define ZV_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define ZV_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define ZV_MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (t);      \
  (a) = Rotl((a), (s)) + (b)

}  // namespace

namespace Utils {

Md5::Md5() : m_State{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u} {}

void Md5::Blocks(const uint8_t* data, size_t count) {
  uint32_t a = m_State[0], b = m_State[1], c = m_State[2], d = m_State[3];
  for (; count > 0; --count, data += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Load32(data + 4 * i);
    const uint32_t aa = a, bb = b, cc = c, dd = d;
    ZV_MD5_STEP(ZV_MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    ZV_MD5_STEP(ZV_MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    ZV_MD5_STEP(ZV_MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    ZV_MD5_STEP(ZV_MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    ZV_MD5_STEP(ZV_MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    ZV_MD5_STEP(ZV_MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    ZV_MD5_STEP(ZV_MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    ZV_MD5_STEP(ZV_MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    ZV_MD5_STEP(ZV_MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    ZV_MD5_STEP(ZV_MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    ZV_MD5_STEP(ZV_MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    ZV_MD5_STEP(ZV_MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    ZV_MD5_STEP(ZV_MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    ZV_MD5_STEP(ZV_MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    ZV_MD5_STEP(ZV_MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    ZV_MD5_STEP(ZV_MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    ZV_MD5_STEP(ZV_MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
    ZV_MD5_STEP(ZV_MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
    ZV_MD5_STEP(ZV_MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
    ZV_MD5_STEP(ZV_MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    ZV_MD5_STEP(ZV_MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
    ZV_MD5_STEP(ZV_MD5_G, d, a, b, c, x[10], 0x02441453, 9);
    ZV_MD5_STEP(ZV_MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
    ZV_MD5_STEP(ZV_MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    ZV_MD5_STEP(ZV_MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
    ZV_MD5_STEP(ZV_MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
    ZV_MD5_STEP(ZV_MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
    ZV_MD5_STEP(ZV_MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
    ZV_MD5_STEP(ZV_MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
    ZV_MD5_STEP(ZV_MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    ZV_MD5_STEP(ZV_MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
    ZV_MD5_STEP(ZV_MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    ZV_MD5_STEP(ZV_MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    ZV_MD5_STEP(ZV_MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    ZV_MD5_STEP(ZV_MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    ZV_MD5_STEP(ZV_MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    ZV_MD5_STEP(ZV_MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    ZV_MD5_STEP(ZV_MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    ZV_MD5_STEP(ZV_MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    ZV_MD5_STEP(ZV_MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    ZV_MD5_STEP(ZV_MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    ZV_MD5_STEP(ZV_MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    ZV_MD5_STEP(ZV_MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    ZV_MD5_STEP(ZV_MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    ZV_MD5_STEP(ZV_MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    ZV_MD5_STEP(ZV_MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    ZV_MD5_STEP(ZV_MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    ZV_MD5_STEP(ZV_MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    ZV_MD5_STEP(ZV_MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    ZV_MD5_STEP(ZV_MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    ZV_MD5_STEP(ZV_MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    ZV_MD5_STEP(ZV_MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    ZV_MD5_STEP(ZV_MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    ZV_MD5_STEP(ZV_MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    ZV_MD5_STEP(ZV_MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    ZV_MD5_STEP(ZV_MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    ZV_MD5_STEP(ZV_MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    ZV_MD5_STEP(ZV_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    ZV_MD5_STEP(ZV_MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    ZV_MD5_STEP(ZV_MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    ZV_MD5_STEP(ZV_MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    ZV_MD5_STEP(ZV_MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    ZV_MD5_STEP(ZV_MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    ZV_MD5_STEP(ZV_MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  m_State[0] = a;
  m_State[1] = b;
  m_State[2] = c;
  m_State[3] = d;
}

void Md5::Update(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  m_Length += size;
  if (m_Buffered > 0) {
    const size_t take = size < 64 - m_Buffered ? size : 64 - m_Buffered;
    std::memcpy(m_Buffer + m_Buffered, bytes, take);
    m_Buffered += take;
    bytes += take;
    size -= take;
    if (m_Buffered < 64) return;
    Blocks(m_Buffer, 1);
    m_Buffered = 0;
  }
  // Whole blocks straight from the caller's memory: no copy on the hot path.
  if (size >= 64) {
    Blocks(bytes, size / 64);
    bytes += size & ~size_t(63);
    size &= 63;
  }
  std::memcpy(m_Buffer, bytes, size);
  m_Buffered = size;
}

void Md5::Final(uint8_t digest[16]) {
  const uint64_t bits = m_Length * 8;
  uint8_t pad[72] = {0x80};
  const size_t padLength = (m_Buffered < 56 ? 56 : 120) - m_Buffered;
  for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<uint8_t>(bits >> (8 * i));
  Update(pad, padLength + 8);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(m_State[i] >> (8 * j));
}

std::string Md5::ToHex(const uint8_t digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return text;
}

std::string Md5Hex(const void* data, size_t size) {
  Md5 md5;
  md5.Update(data, size);
  uint8_t digest[16];
  md5.Final(digest);
  return Md5::ToHex(digest);
}

}  // namespace Utils

/*
 * Encodes and decodes the payload trailer and finds where a PE file's signed content ends, working
 * on bytes in memory without file access. Writing takes SignedContentEnd to rule out a signed
 * input, then EncodeTrailer; reading takes SignedContentEnd to locate the trailer, then
 * DecodeTrailer on the bytes just before that end.
 */
#include "payload.h"

#include <cstring>

namespace Payload {
namespace {

constexpr char kMagic[8] = {'Z', 'V', 'P', 'A', 'Y', 'L', 'D', '1'};

// The caller checks the bounds. Without the unsigned cast, a byte of 0x80 or more would be
// sign-extended over the higher bytes.
uint64_t ReadLe(const std::string& bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

void AppendLe(std::string& bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() >= kNameBytes || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

std::string EncodeTrailer(const Trailer& trailer) {
  std::string bytes(kMagic, sizeof kMagic);
  AppendLe(bytes, trailer.offset);
  AppendLe(bytes, trailer.size);
  // The name starts at byte 24, after three 8-byte fields. Names must pass IsPlainFileName first,
  // as a longer one is cut here.
  bytes += trailer.name.substr(0, kNameBytes);
  bytes.resize(kTrailerBytes, '\0');
  return bytes;
}

Found DecodeTrailer(const std::string& bytes, uint64_t trailerOffset, Trailer& trailer) {
  if (bytes.size() < kTrailerBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return Found::kNone;
  trailer.offset = ReadLe(bytes, 8, 8);
  trailer.size = ReadLe(bytes, 16, 8);
  const std::string field = bytes.substr(24, kNameBytes);
  // A field without a NUL gives all 40 bytes, which IsPlainFileName then rejects as too long.
  trailer.name = field.substr(0, field.find('\0'));
  // Subtracting avoids a sum that could wrap. With the trailer at 1000 and an offset of 800, sizes
  // up to 200 pass.
  if (trailer.offset > trailerOffset || trailer.size > trailerOffset - trailer.offset) return Found::kDamaged;
  return IsPlainFileName(trailer.name) ? Found::kPayload : Found::kDamaged;
}

bool SignedContentEnd(const std::string& headers, uint64_t fileSize, uint64_t& end, bool& isSigned) {
  if (headers.size() < 64 || headers[0] != 'M' || headers[1] != 'Z') return false;
  const uint64_t pe = ReadLe(headers, 60, 4);
  if (pe + 24 > headers.size() || headers.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return false;
  const uint64_t optional = pe + 24;
  if (optional + 2 > headers.size()) return false;
  const uint64_t magic = ReadLe(headers, optional, 2);
  // PE32 and PE32+ differ in where the count of data directories and the directories are.
  const uint64_t countAt = optional + (magic == 0x20b ? 108 : 92);
  const uint64_t directories = countAt + 4;
  if (magic != 0x10b && magic != 0x20b) return false;
  if (countAt + 4 > headers.size()) return false;
  // With the PE header at 128, PE32+ puts the count at 260, the directories at 264 and this entry
  // at 296.
  const uint64_t security = directories + 4 * 8;  // IMAGE_DIRECTORY_ENTRY_SECURITY
  if (ReadLe(headers, countAt, 4) <= 4 || security + 8 > headers.size()) {
    isSigned = false;
    end = fileSize;
    return true;
  }
  // Unlike the other directories, this one holds a file offset, not a virtual address, so it can
  // serve as the end directly.
  const uint64_t tableOffset = ReadLe(headers, security, 4);
  const uint64_t tableSize = ReadLe(headers, security + 4, 4);
  isSigned = tableSize != 0;
  end = isSigned ? tableOffset : fileSize;
  return end <= fileSize;
}

}  // namespace Payload

// The payload block's trailer and the search for where a PE file's signed part ends.
#include "payload.h"

#include <gtest/gtest.h>

namespace {

using Payload::Found;

// Writes the lowest byte first over bytes already there: 0x80 in width 4 becomes 80 00 00 00. The
// string must already reach to at + width, as nothing is appended.
void PutLe(std::string& bytes, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The first bytes of a PE file with its certificate table at tableOffset (size 0:
// unsigned); pe32plus chooses the 64-bit optional header.
std::string Headers(bool pe32plus, uint32_t tableOffset, uint32_t tableSize) {
  std::string h(1024, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  PutLe(h, 60, 0x80, 4);
  // The length is given because a plain literal would end at its first zero byte.
  h.replace(0x80, 4, std::string("PE\0\0", 4));
  // Skips the 4-byte signature and the 20-byte file header, which gives 152.
  const size_t optional = 0x80 + 24;
  PutLe(h, optional, pe32plus ? 0x20b : 0x10b, 2);
  const size_t count = optional + (pe32plus ? 108 : 92);
  PutLe(h, count, 16, 4);
  // The certificate table is directory entry 4, at 8 bytes an entry behind the 4-byte count; for
  // PE32 that is 152 + 92 + 4 + 32 = 280. Unlike the other entries it holds a file offset, not a
  // virtual address.
  PutLe(h, count + 4 + 4 * 8, tableOffset, 4);
  PutLe(h, count + 4 + 4 * 8 + 4, tableSize, 4);
  return h;
}

TEST(PayloadTrailer, RoundTripsAndRefusesWhatCannotBeInTheFile) {
  const Payload::Trailer written{4096, 1234567, "payload.bin"};
  const std::string bytes = Payload::EncodeTrailer(written);
  ASSERT_EQ(bytes.size(), Payload::kTrailerBytes);
  struct Case {
    const char* name;
    uint64_t offset, size, trailerOffset;
    std::string fileName;
    Found found;
  } cases[] = {
      {"fits exactly", 4096, 1234567, 4096 + 1234567, "payload.bin", Found::kPayload},
      {"empty payload", 4096, 0, 4096, "payload.bin", Found::kPayload},
      {"runs into the trailer", 4096, 1234567, 4096 + 1234566, "payload.bin", Found::kDamaged},
      {"starts after the trailer", 8192, 0, 4096, "payload.bin", Found::kDamaged},
      // offset + size would wrap around to a small number.
      {"size wraps", 4096, ~uint64_t(0) - 100, 1 << 20, "payload.bin", Found::kDamaged},
      {"a path", 0, 1, 100, "..\\ZelvanPDF.exe", Found::kDamaged},
      {"a drive", 0, 1, 100, "C:payload.bin", Found::kDamaged},
      {"a parent", 0, 1, 100, "..", Found::kDamaged},
      {"no name", 0, 1, 100, "", Found::kDamaged},
      {"a control character", 0, 1, 100, "a\tb", Found::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Payload::Trailer read;
    // Bad rows are encoded too, so it is the decoding that has to refuse them. In the wrapping row
    // 4096 + size comes to 3995 in 64 bits, which a plain sum would accept as below 1048576.
    EXPECT_EQ(Payload::DecodeTrailer(Payload::EncodeTrailer({c.offset, c.size, c.fileName}), c.trailerOffset, read),
              c.found);
    if (c.found == Found::kPayload) {
      EXPECT_EQ(read.offset, c.offset);
      EXPECT_EQ(read.size, c.size);
      EXPECT_EQ(read.name, c.fileName);
    }
  }
  std::string other = bytes;
  other[3] = 'x';
  Payload::Trailer read;
  EXPECT_EQ(Payload::DecodeTrailer(other, 1 << 30, read), Found::kNone);
  EXPECT_EQ(Payload::DecodeTrailer(std::string(64, '\0'), 1 << 30, read), Found::kNone);
}

TEST(PayloadTrailer, NameLongerThanItsFieldIsRefused) {
  EXPECT_TRUE(Payload::IsPlainFileName(std::string(Payload::kNameBytes - 1, 'a')));
  EXPECT_FALSE(Payload::IsPlainFileName(std::string(Payload::kNameBytes, 'a')));
}

// The file size is passed apart from the headers, so 1024 bytes can stand for a file of 50000. In
// the signed rows the table ends exactly there, 40000 + 10000. The cut row stops at byte 200,
// before the directory count at 244.
TEST(SignedContentEnd, CertificateTableOrFileSize) {
  struct Case {
    const char* name;
    std::string headers;
    uint64_t fileSize;
    bool ok, isSigned;
    uint64_t end;
  } cases[] = {
      {"unsigned PE32", Headers(false, 0, 0), 50000, true, false, 50000},
      {"signed PE32", Headers(false, 40000, 10000), 50000, true, true, 40000},
      {"signed PE32+", Headers(true, 40000, 10000), 50000, true, true, 40000},
      {"table beyond the file", Headers(false, 60000, 10000), 50000, false, true, 0},
      {"not MZ", std::string(1024, 'x'), 50000, false, false, 0},
      {"cut short", Headers(false, 40000, 10000).substr(0, 200), 50000, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t end = 0;
    bool isSigned = false;
    EXPECT_EQ(Payload::SignedContentEnd(c.headers, c.fileSize, end, isSigned), c.ok);
    // A refused file has no end to compare, so the isSigned and end values of those rows are not
    // checked.
    if (c.ok) {
      EXPECT_EQ(isSigned, c.isSigned);
      EXPECT_EQ(end, c.end);
    }
  }
}

}  // namespace

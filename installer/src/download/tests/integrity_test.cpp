#include "download/integrity.h"
#include "base/md5.h"

#include "devserver/devserver.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

std::string Digest(const std::string& bytes, size_t chunk) {
  Utils::Md5 md5;
  for (size_t at = 0; at < bytes.size(); at += chunk) md5.Update(bytes.data() + at, std::min(chunk, bytes.size() - at));
  uint8_t digest[16];
  md5.Final(digest);
  return Utils::Md5::ToHex(digest);
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

TEST(Md5, KnownDigestsWhateverTheChunking) {
  struct Case { std::string input; const char* digest; };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t(1), size_t(7), size_t(64), size_t(1000)}) {
      SCOPED_TRACE(c.input + " in chunks of " + std::to_string(chunk));
      EXPECT_EQ(Digest(c.input, chunk), c.digest);
    }
  }
  // Lengths around the padding boundary, against the server's own implementation.
  for (size_t size : {55, 56, 63, 64, 65, 119, 120, 100000}) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    EXPECT_EQ(Digest(bytes, 37), devserver::Md5Hex(bytes));
  }
}

TEST(Md5FromUrl, SecondToLastPathComponent) {
  struct Case { const char* url; const char* expected; };
  const Case cases[] = {
      {"http://host/pkg/d41d8cd98f00b204e9800998ecf8427e/package.exe", "d41d8cd98f00b204e9800998ecf8427e"},
      {"http://host/file.exe", "host"},
      {"http://host/a/b/c.exe?x=1", "b"},
      {"http://host/a/c.exe?next=/x", "c.exe?next="},  // a slash in the query shifts the components
      {"no-slash-at-all", ""},
      {"/file.exe", ""},
      {"a/b", ""},  // only one slash
      {"x//f.exe", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Md5FromUrl(c.url), c.expected);
  }
  EXPECT_TRUE(IsDigestText(Md5FromUrl(cases[0].url)));
  EXPECT_FALSE(IsDigestText(Md5FromUrl(cases[1].url)));
}

TEST(FileMd5, DigestsFilesOnDisk) {
  zvtest::TempDir dir(L"zv-md5");
  const std::string big = Pattern(3 * 1024 * 1024 + 17);  // several reads, a ragged end
  dir.write(L"empty.bin", "");
  dir.write(L"abc.bin", "abc");
  dir.write(L"big.bin", big);
  dir.write(L"安装 包.bin", "abc");
  struct Case { std::wstring path; std::string expected; };
  const Case cases[] = {
      {L"", ""},
      {dir.file(L"missing.bin"), ""},
      {dir.file(L"empty.bin"), "d41d8cd98f00b204e9800998ecf8427e"},
      {dir.file(L"abc.bin"), "900150983cd24fb0d6963f7d28e17f72"},
      {dir.file(L"big.bin"), devserver::Md5Hex(big)},
      // Paths reach the run time in the ANSI code page: a name that the code page cannot
      // spell (a Chinese name under a Western code page) cannot be opened at all.
      {dir.file(L"安装 包.bin"), Utils::AnsiToWide(Utils::WideToAnsi(L"安装 包")) == L"安装 包"
                                   ? "900150983cd24fb0d6963f7d28e17f72"
                                   : ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.path));
    EXPECT_EQ(FileMd5(c.path.empty() ? std::string() : Utils::WideToAnsi(c.path)), c.expected);
  }
}

}  // namespace

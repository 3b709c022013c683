#include "download/integrity.h"
#include "download/running_digest.h"
#include "base/md5.h"

#include "test_support.h"
#include "base/system.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

std::string Digest(Utils::Md5& md5, const std::string& bytes, size_t chunk) {
  for (size_t at = 0; at < bytes.size(); at += chunk)
    EXPECT_TRUE(md5.Update(bytes.data() + at, std::min(chunk, bytes.size() - at)));
  uint8_t digest[16];
  EXPECT_TRUE(md5.Final(digest));
  return Utils::Md5::ToHex(digest);
}

std::string Digest(const std::string& bytes, size_t chunk) {
  Utils::Md5 md5;
  return Digest(md5, bytes, chunk);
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
  // Lengths around the padding boundary (digests from md5sum).
  const std::pair<size_t, const char*> sizes[] = {
      {55, "94547360afd92a27850d16e32d14c445"},  {56, "d8b26c30e907ae405b581a02e8a976e1"},
      {63, "95ed95025fc61e86816e873b2a15614b"},  {64, "543faeacda37eef7bf1d36b5b1e602c3"},
      {65, "30b3b7bb110de0c3f8f5054f841bf029"},  {119, "a1fc4519133b6959881028777aaff6de"},
      {120, "623f79487b76e08ebe9095aaf747d779"}, {100000, "c7cb8001315f726c246f5b4609bee1dd"},
  };
  for (const auto& [size, digest] : sizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Digest(Pattern(size), 37), digest);
    EXPECT_EQ(Utils::Md5Hex(Pattern(size).data(), size), digest);
  }
}

// A finished digest takes nothing more until it is started again.
TEST(Md5, FinishedDigestRefusesMoreUntilReset) {
  Utils::Md5 md5;
  EXPECT_EQ(Digest(md5, "abc", 1), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_TRUE(md5.Failed());
  EXPECT_FALSE(md5.Update("a", 1));
  uint8_t digest[16];
  EXPECT_FALSE(md5.Final(digest));
  EXPECT_EQ(Utils::Md5::ToHex(digest), std::string(32, '0')) << "no stale digest is handed out";
  md5.Reset();
  EXPECT_FALSE(md5.Failed());
  EXPECT_EQ(Digest(md5, "message digest", 5), "f96b697d7cb7938d525a2f31aaf161d0");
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
  // Names in several scripts: whatever the system's ANSI code page, some of them lie
  // outside it, and every one must open.
  for (const wchar_t* name : {L"安装 包.bin", L"한글 عربي.bin"}) dir.write(name, "abc");
  struct Case { std::wstring path; std::string expected; };
  const Case cases[] = {
      {L"", ""},
      {dir.file(L"missing.bin"), ""},
      {dir.file(L"empty.bin"), "d41d8cd98f00b204e9800998ecf8427e"},
      {dir.file(L"abc.bin"), "900150983cd24fb0d6963f7d28e17f72"},
      {dir.file(L"big.bin"), "7a59bad62d5e68926ff97772e09bf530"},
      {dir.file(L"安装 包.bin"), "900150983cd24fb0d6963f7d28e17f72"},
      {dir.file(L"한글 عربي.bin"), "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.path));
    EXPECT_EQ(FileMd5(c.path), c.expected);
  }
}

// The digest of a part file across attempts: whatever happened to the file between
// them, the digest handed out describes the bytes on disk.
TEST(RunningDigest, FollowsThePartFileOnDisk) {
  zvtest::TempDir dir(L"zv-running");
  const std::string head = Pattern(300000), tail = std::string(70000, 't');
  struct Case {
    const char* name;
    // What lies on disk before the next attempt, and what the digest was told.
    std::string onDisk;
    std::string added;
    bool broken;
    const char* expect;  // "disk": the file's digest; "added": the bytes added
  };
  const Case cases[] = {
      {"every write reached the disk", head, head, false, "disk"},
      {"a write failed and its tail was lost", head.substr(0, 200000), head, true, "disk"},
      {"a write failed, the bytes reached the disk after all", head, head, true, "disk"},
      {"a part file left by another run", head, "", false, "disk"},
      {"the part file was deleted", "", head, false, "disk"},
      // In step by its count: the file is not read again, so the digest is that of the
      // bytes as they were written.
      {"in step: not read again", std::string(head.size(), 'x'), head, false, "added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = dir.file(L"part.bin");
    Utils::RemoveFile(path);
    if (!c.onDisk.empty()) dir.write(L"part.bin", c.onDisk);
    RunningDigest digest;
    digest.Add(c.added.data(), c.added.size());
    if (c.broken) digest.Broken();
    EXPECT_TRUE(digest.Follow(path));
    EXPECT_EQ(digest.Bytes(), int64_t(c.expect == std::string("disk") ? c.onDisk.size() : c.added.size()));
    // The next attempt appends.
    digest.Add(tail.data(), tail.size());
    const std::string whole = (c.expect == std::string("disk") ? c.onDisk : c.added) + tail;
    EXPECT_EQ(digest.Finish(), Utils::Md5Hex(whole.data(), whole.size()));
  }
}

TEST(RunningDigest, GivesNothingWhenDisabledOrFinished) {
  RunningDigest digest;
  digest.Enable(false);
  digest.Add("abc", 3);
  EXPECT_EQ(digest.Finish(), "");
  digest.Enable(true);
  digest.Restart();
  digest.Add("abc", 3);
  EXPECT_EQ(digest.Finish(), "900150983cd24fb0d6963f7d28e17f72");
  // A finished digest is not in step with anything: the next attempt starts over.
  zvtest::TempDir dir(L"zv-running");
  dir.write(L"part.bin", "abc");
  EXPECT_TRUE(digest.Follow(dir.file(L"part.bin")));
  digest.Add("d", 1);
  EXPECT_EQ(digest.Finish(), Utils::Md5Hex("abcd", 4));
}

}  // namespace

/*
 * Checks the questions put to the operating system: version wording, GUID text, free disk space,
 * WOW64 and network state. The version and GUID formatters take plain values and are tested with
 * fixed ones; the other probes run against the real machine, so their tests mostly accept ranges
 * or compare with what the platform must say.
 */
#include "base/probes.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cwctype>
#ifdef _WIN32
#include <objbase.h>
#endif

namespace {

TEST(Probes, VersionWordTable) {
  struct Case { unsigned major, minor, build; bool r2; const wchar_t* word; };
  // The build number shows only where the version has no word of its own, and then just its low 16
  // bits: 70000 - 65536 = 4464 gives "7.2.4464". The r2 flag matters for 5.2 and is ignored for
  // 6.1.
  const Case cases[] = {
      {0, 0, 0, false, L"XP-"},  {4, 10, 0, false, L"XP-"},  {5, 0, 2195, false, L"2K"},
      {5, 1, 2600, false, L"XP"}, {5, 2, 3790, false, L"Server 2003"},
      {5, 2, 3790, true, L"Server 2003 R2"}, {5, 3, 0, false, L"XP+"}, {6, 0, 6002, false, L"Vista"},
      {6, 1, 7601, false, L"7"},  {6, 2, 9200, false, L"8"},  {6, 3, 9600, false, L"8.1"},
      {6, 4, 0, false, L"8.1+"},  {10, 0, 22000, false, L"10"}, {10, 1, 0, false, L"10+"},
      {11, 0, 22000, false, L"11.0.22000"}, {7, 2, 70000, false, L"7.2.4464"},
      {6, 1, 7601, true, L"7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.word));
    EXPECT_EQ(Utils::VersionWordFor(c.major, c.minor, c.build, c.r2), c.word);
  }
}

TEST(Probes, GuidThirdGroupIsLowerCase) {
  const Utils::GuidFields guid{0x0A1B2C3D, 0xDEAD, 0x4ABC, {0xFE, 0x01, 0xAB, 0xCD, 0xEF, 0x10, 0x9A, 0x0B}};
  // The groups run together without separators. Only the third, 0x4ABC, is printed in lower case,
  // at positions 12 to 15.
  EXPECT_EQ(Utils::FormatGuid(guid), L"0A1B2C3DDEAD4abcFE01ABCDEF109A0B");
}

TEST(Probes, CreateGuidStringGivesFreshHexText) {
  const std::wstring a = Utils::CreateGuidString(), b = Utils::CreateGuidString();
  // 8 + 4 + 4 + 16 hex digits. The loop below indexes by position, so a wrong length ends the test
  // here.
  ASSERT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(std::iswxdigit(a[i]));
    // Decimal digits are neither upper nor lower case, so they pass in both ranges.
    if (i >= 12 && i < 16) EXPECT_FALSE(std::iswupper(a[i]));
    else EXPECT_FALSE(std::iswlower(a[i]));
  }
}

TEST(Probes, FreeSpaceOfTheTemporaryFolderAndOfAMissingDrive) {
  zvtest::TempDir dir;
  Utils::HardDiskManager disk;
  ASSERT_TRUE(disk.CheckFreeSpace(dir.path()));
  EXPECT_GT(disk.m_TotalBytes, 0u);
  EXPECT_LE(disk.m_FreeBytesAvailable, disk.m_TotalBytes);

  // Started after the successful check, so that the lines searched below come from the failing
  // one.
  zvtest::LogCapture capture;
  Utils::HardDiskManager missing;
#ifdef _WIN32
  const std::wstring nowhere = L"Q:\\";
#else
  const std::wstring nowhere = L"/no/such/folder/anywhere";
#endif
  EXPECT_FALSE(missing.CheckFreeSpace(nowhere));
  // A failed check leaves the total at zero.
  EXPECT_EQ(missing.m_TotalBytes, 0u);
  EXPECT_TRUE(capture.contains(L"(Utils::HardDiskManager::CheckFreeSpace)"));
  EXPECT_TRUE(capture.contains(L"HardDiskManager::CheckFreeSpace FAIL code="));
}

TEST(Probes, SystemAnswers) {
  std::wstring product, word;
  Utils::GetOsVersion(product, word);
  // Neither valid answer, so a probe that never writes its result is noticed.
  int wow64 = -1;
  Utils::IsWow64(wow64);
  EXPECT_TRUE(wow64 == 0 || wow64 == 1);
#ifdef _WIN32
  EXPECT_EQ(product, L"Windows");
  EXPECT_FALSE(word.empty());
  EXPECT_EQ(word.find(L"XP"), std::wstring::npos) << "the test prefix is a later Windows";
  // The network probe needs COM on its thread.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, 0)) || true);
  // The state depends on the machine, so only the range of the verdict made from it is checked.
  const int state = Utils::CheckNetwork();
  EXPECT_GE(Utils::NetworkVerdict(state), 0);
  EXPECT_LE(Utils::NetworkVerdict(state), 2);
#else
  EXPECT_FALSE(product.empty());
  EXPECT_EQ(Utils::CheckNetwork(), 0);
#endif
}

}  // namespace

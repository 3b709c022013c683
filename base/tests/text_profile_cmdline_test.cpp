/*
 * Checks the text conversions, the exception message, INI reading and writing, command line
 * splitting, and the file, environment and path helpers. Tests that touch the disk work in their
 * own TempDir, which is removed at the end of the test. Many expected values follow the Windows
 * rules for the same job, and the portable build has to give the same results.
 */
#include "base/cmdline.h"
#include "base/exception.h"
#include "base/profile.h"
#include "base/system.h"
#include "base/text.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, RoundTripsAndCodePages) {
  const std::wstring chinese = L"ZelvanPDF编辑器 €";
  EXPECT_EQ(Utils::WideToUtf8(chinese), "ZelvanPDF\xE7\xBC\x96\xE8\xBE\x91\xE5\x99\xA8 \xE2\x82\xAC");
  EXPECT_EQ(Utils::Utf8ToWide(Utils::WideToUtf8(chinese)), chinese);
  // In code page 936 each of these two characters takes two bytes.
  EXPECT_EQ(Utils::CodePageToWide("\xD6\xD0\xCE\xC4", 936), L"中文");
  EXPECT_EQ(Utils::WideToCodePage(L"中文", 936), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(Utils::CodePageToWide("abc", Utils::kCodePageUtf8), L"abc");
  EXPECT_EQ(Utils::AnsiToWide(Utils::WideToAnsi(L"plain ascii")), L"plain ascii");
  // A truncated sequence does not swallow what follows it.
  const std::wstring broken = Utils::Utf8ToWide("a\xE7\xBC" "b");
  // E7 announces a three-byte sequence, but only one continuation byte follows before "b". Just
  // the ends are compared, because the number of replacement characters between them may differ by
  // platform.
  EXPECT_EQ(broken.front(), L'a');
  EXPECT_EQ(broken.back(), L'b');
}

TEST(Exception, KeepsItsMessage) {
  EXPECT_STREQ(Utils::Exception(L"CreatePipe failed").what(), "CreatePipe failed");
  EXPECT_STRNE(Utils::Exception().what(), "");
}

TEST(Profile, ReadsWithTheSystemRules) {
  zvtest::TempDir dir;
  // The same key stands first in another section, so a lookup that ignored sections would return
  // "wrong".
  dir.write(L"a.ini",
            "[Other]\r\nKey=wrong\r\n[install]\r\n  key  =  spaced value  \r\nQuoted=\"q v\"\r\n"
            "Num=42abc\r\nNeg=-7\r\nText=abc\r\n");
  const std::wstring path = dir.file(L"a.ini");
  // Section and key names match regardless of case, and blanks around the key and the value are
  // trimmed.
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"KEY", L"d", path), L"spaced value");
  // One pair of quotes around the value is removed.
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"Quoted", L"d", path), L"q v");
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"Missing", L"dflt", path), L"dflt");
  // The limit counts the terminating null, as in the Windows call, so 7 leaves room for the six
  // characters of "spaced".
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"key", L"", path, 7), L"spaced");
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"key", L"d", dir.file(L"none.ini")), L"d");
  // Reading a number stops at the first character that is not a digit.
  EXPECT_EQ(Utils::ReadIniInt(L"Install", L"Num", 1, path), 42);
  EXPECT_EQ(Utils::ReadIniInt(L"Install", L"Neg", 1, path), -7);
  // A key that exists but holds no number gives 0; the default is only for a missing key, as in
  // the next check.
  EXPECT_EQ(Utils::ReadIniInt(L"Install", L"Text", 1, path), 0);
  EXPECT_EQ(Utils::ReadIniInt(L"Install", L"Missing", 5, path), 5);
}

TEST(Profile, WritesAndReadsBack) {
  zvtest::TempDir dir;
  const std::wstring path = dir.file(L"set.ini");
  ASSERT_TRUE(Utils::WriteIniString(L"Install", L"Path", L"C:\\目录 a", path));
  ASSERT_TRUE(Utils::WriteIniString(L"Install", L"Other", L"1", path));
  // Writing a key again must replace its value and leave its neighbour "Other" alone.
  ASSERT_TRUE(Utils::WriteIniString(L"Install", L"Path", L"second", path));
  // The same key name in another section is a separate entry.
  ASSERT_TRUE(Utils::WriteIniString(L"Next", L"Path", L"third", path));
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"Path", L"", path), L"second");
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"Other", L"", path), L"1");
  EXPECT_EQ(Utils::ReadIniString(L"Next", L"Path", L"", path), L"third");
  // The file is created on demand, but its folder is not.
  EXPECT_FALSE(Utils::WriteIniString(L"A", L"B", L"C", dir.file(L"missing-folder") +
                                                               Utils::PathSeparator() + L"x.ini"));
}

TEST(CommandLine, SplitsLikeTheSystem) {
  struct Case { const wchar_t* line; std::vector<std::wstring> args; };
  // Quotes may open in the middle of an argument and are removed. Backslashes are special only in
  // front of a quote: three of them and a quote give one backslash and a literal quote, while two
  // and a quote give one backslash and close the quoted part. The single one in "c\d" stays. An
  // empty pair of quotes still counts as an argument.
  const Case cases[] = {
      {L"prog.exe", {L"prog.exe"}},
      {L"\"C:\\Program Files\\i.exe\" -a=1  -b", {L"C:\\Program Files\\i.exe", L"-a=1", L"-b"}},
      {L"p -instcmd=\"/x /y\" -downloadurl=\"http://h/a b\"", {L"p", L"-instcmd=/x /y", L"-downloadurl=http://h/a b"}},
      {L"p a\\\\\\\"b c\\d \"e\\\\\" f", {L"p", L"a\\\"b", L"c\\d", L"e\\", L"f"}},
      {L"p \"\" x", {L"p", L"", L"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.line));
    EXPECT_EQ(Utils::SplitCommandLine(c.line), c.args);
  }
  EXPECT_FALSE(Utils::GetProcessCommandLine().empty());
}

TEST(System, FilesAndEnvironment) {
  zvtest::TempDir dir;
  const std::wstring a = dir.file(L"文件 a.bin"), b = dir.file(L"b.bin");
  EXPECT_FALSE(Utils::FileExists(a));
  // -1 tells a missing file from an existing one of size 0.
  EXPECT_EQ(Utils::FileSize(a), -1);
  dir.write(L"文件 a.bin", "12345");
  EXPECT_TRUE(Utils::FileExists(a));
  EXPECT_EQ(Utils::FileSize(a), 5);
  EXPECT_TRUE(Utils::RenameFile(a, b));
  EXPECT_FALSE(Utils::FileExists(a));
  EXPECT_TRUE(Utils::RemoveFile(b));
  // Removing a file that is already gone counts as failure.
  EXPECT_FALSE(Utils::RemoveFile(b));

  EXPECT_TRUE(Utils::SetEnv(L"ZV_TEST_VARIABLE", L"值"));
  EXPECT_EQ(Utils::GetEnv(L"ZV_TEST_VARIABLE"), L"值");
  EXPECT_EQ(Utils::GetEnv(L"ZV_NO_SUCH_VARIABLE_AT_ALL"), L"");

  const std::wstring self = Utils::GetModulePath();
  EXPECT_TRUE(Utils::FileExists(self));
  // Ties the test to the name of its program: the executable's file name must contain
  // "utils_test".
  EXPECT_NE(Utils::PathFileName(self).find(L"utils_test"), std::wstring::npos);
  EXPECT_EQ(Utils::PathFolder(L"C:\\a\\b.exe"), L"C:\\a");
  EXPECT_EQ(Utils::PathFileName(L"C:\\a\\b.exe"), L"b.exe");
  // The tick count moves in coarse steps under Wine: sleep long enough to see it move.
  const uint32_t t0 = Utils::TickCount();
  Utils::SleepMs(100);
  // Half the time slept, which leaves room for the coarse steps.
  EXPECT_GE(Utils::TickCount() - t0, 50u);
}

}  // namespace

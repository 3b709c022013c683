/*
 * Checks the escaping of addresses by table and the exemption of file addresses by single calls.
 * Non-ASCII characters take one escape per UTF-8 byte, so é becomes two.
 */
#include "download/url_escape.h"

#include <gtest/gtest.h>

TEST(UrlEscape, KeepsPrintableBytesAndEscapesTheRest) {
  struct Case {
    const wchar_t* input;
    const wchar_t* escaped;
  } cases[] = {
      {L"http://h/p/安装 包.exe", L"http://h/p/%E5%AE%89%E8%A3%85+%E5%8C%85.exe"},
      {L"http://h/a%20b.exe?x=1&y=~", L"http://h/a%20b.exe?x=1&y=~"},  // an escape stays
      {L"a\tb\x7f", L"a%09b%7F"},
      {L"é", L"%C3%A9"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.input)));
    EXPECT_EQ(UrlEscape(c.input), c.escaped);
  }
}

TEST(SystemDownloadAddress, EscapesAllButFileAddresses) {
  EXPECT_EQ(SystemDownloadAddress(L"file:///C:/a b/安.exe"), L"file:///C:/a b/安.exe");
  EXPECT_EQ(SystemDownloadAddress(L"http://h/a b.exe"), L"http://h/a+b.exe");
  // Only the exact prefix at the start counts.
  EXPECT_EQ(SystemDownloadAddress(L"FILE:///a b"), L"FILE:///a+b");
  // The leading space moves the prefix away from position 0, so the address is escaped and the
  // space becomes '+'.
  EXPECT_EQ(SystemDownloadAddress(L" file:///a"), L"+file:///a");
}

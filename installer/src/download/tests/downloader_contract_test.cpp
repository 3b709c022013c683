#include "download/downloader.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloaderContract, SelectionByDownloadType) {
  struct Case { int type; DownloaderKind kind; };
  const Case cases[] = {{2, DownloaderKind::SystemUrl}, {3, DownloaderKind::MultiConnection},
                        {0, DownloaderKind::SingleConnection}, {1, DownloaderKind::SingleConnection},
                        {4, DownloaderKind::SingleConnection}, {-1, DownloaderKind::SingleConnection}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(SelectDownloader(c.type), c.kind);
  }
}

TEST(DownloaderContract, CodesAndTheirNames) {
  struct Case { int code; const wchar_t* name; };
  const Case cases[] = {{DL_CODE_START, L"DL_CODE_START"}, {DL_CODE_PROGRESS, L"DL_CODE_PROGRESS"},
                        {DL_CODE_SUCCESS, L"DL_CODE_SUCCESS"}, {DL_CODE_FAIL, L"DL_CODE_FAIL"},
                        {DL_CODE_RETRY, L"DL_CODE_RETRY"}, {DL_CODE_MESSAGE, L"DL_CODE_MESSAGE"},
                        {2001, L"IST_CODE_START"}, {2003, L"INSTALL_SUCCESS"}, {2004, L"IST_CODE_FAIL"},
                        {5002, L"UNIST_CODE_PROGRESS"}, {5003, L"UNIST_CODE_SUCCESS"},
                        {5004, L"UNIST_CODE_FAIL"}, {5005, L"UNIST_CODE_ERROR"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(EventCodeName(c.code), nullptr);
    EXPECT_STREQ(EventCodeName(c.code), c.name);
  }
  EXPECT_EQ(DL_CODE_START, 1001);
  EXPECT_EQ(DL_CODE_MESSAGE, 1006);
  EXPECT_EQ(EventCodeName(1000), nullptr);
}

}  // namespace

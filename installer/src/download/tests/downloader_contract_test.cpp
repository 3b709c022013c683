/*
 * Pins how a numeric download type becomes a downloader, and which numbers and names the event
 * codes carry. The type is checked twice: first as the kind that SelectDownloader picks, then as
 * the class of the object CreateDownloader returns. The tests are independent of each other, and
 * none of them starts a download.
 */
#include "download/downloader.h"
#include "download/curl_downloader.h"
#include "download/downloader_factory.h"
#include "download/mt_curl_downloader.h"
#include "test_support.h"

#ifdef _WIN32
#include "download/win_downloader.h"
#endif

#include <gtest/gtest.h>

namespace {

TEST(DownloaderContract, SelectionByDownloadType) {
  struct Case { int type; DownloaderKind kind; };
  // Types 2 and 3 have a downloader of their own. The other values tried, including the negative
  // one and 4 just past the known range, fall back to the single connection.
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
  // The download codes are given by constant, the install and uninstall codes as plain numbers,
  // which pins their values too.
  const Case cases[] = {{DL_CODE_START, L"DL_CODE_START"}, {DL_CODE_PROGRESS, L"DL_CODE_PROGRESS"},
                        {DL_CODE_SUCCESS, L"DL_CODE_SUCCESS"}, {DL_CODE_FAIL, L"DL_CODE_FAIL"},
                        {DL_CODE_RETRY, L"DL_CODE_RETRY"}, {DL_CODE_MESSAGE, L"DL_CODE_MESSAGE"},
                        {2001, L"IST_CODE_START"}, {2003, L"INSTALL_SUCCESS"}, {2004, L"IST_CODE_FAIL"},
                        {5002, L"UNIST_CODE_PROGRESS"}, {5003, L"UNIST_CODE_SUCCESS"},
                        {5004, L"UNIST_CODE_FAIL"}, {5005, L"UNIST_CODE_ERROR"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // ASSERT leaves the test at the first code without a name, before the text comparison.
    ASSERT_NE(EventCodeName(c.code), nullptr);
    EXPECT_STREQ(EventCodeName(c.code), c.name);
  }
  // The table above would still pass if the constants were renumbered, so the first and last
  // download codes are fixed here. A number without a name, such as 1000, gives nullptr and not a
  // substitute text.
  EXPECT_EQ(DL_CODE_START, 1001);
  EXPECT_EQ(DL_CODE_MESSAGE, 1006);
  EXPECT_EQ(EventCodeName(1000), nullptr);
}

}  // namespace

namespace {

TEST(DownloaderFactory, BuildsTheSelectedDownloader) {
  zvtest::TempDir dir(L"zv-factory");
  const std::wstring target = dir.file(L"package.exe");
  struct Case { int type; const char* kind; };
  // The system kind depends on the platform: type 2 builds a CWinDownloader on Windows and gives a
  // null pointer elsewhere, so a caller has to be ready for null.
  const Case cases[] = {{0, "single"}, {1, "single"}, {4, "single"}, {-7, "single"}, {3, "multi"}, {2, "system"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<CDownloader> downloader =
        CreateDownloader(c.type, [](int, double, const wchar_t*) {}, L"http://127.0.0.1:1/x/y.exe", target);
    const std::string kind = c.kind;
    if (kind == "single") {
      // A dynamic_cast of a null pointer is null, so this also fails when the factory returns
      // nothing.
      EXPECT_NE(dynamic_cast<CCurlDownloader*>(downloader.get()), nullptr);
    }
    if (kind == "multi") {
      EXPECT_NE(dynamic_cast<CMTCurlDownloader*>(downloader.get()), nullptr);
    }
#ifdef _WIN32
    if (kind == "system") {
      EXPECT_NE(dynamic_cast<CWinDownloader*>(downloader.get()), nullptr);
    }
#else
    // Without the system's URL download service there is nothing to build.
    if (kind == "system") {
      EXPECT_EQ(downloader, nullptr);
    }
#endif
  }
}

}  // namespace

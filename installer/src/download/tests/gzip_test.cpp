// The curl downloaders against nginx with gzip switched on for the package's type (run
// by tools/devserver/gzip/nginx-world.sh): the downloaders ask for the bytes as they
// are, so the package arrives whole and its digest holds. A request that offered gzip
// got a compressed body, written as it came, which no digest or signature matched.
#include "download/curl_downloader.h"
#include "download/integrity.h"
#include "download/mt_curl_downloader.h"

#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(GzipServer, PackagesArriveAsTheyAreOnTheServer) {
  const std::string base = Env("ZV_NGINX_BASE"), md5 = Env("ZV_NGINX_PACKAGE_MD5");
  ASSERT_FALSE(base.empty() || md5.empty()) << "run by nginx-world.sh";
  const std::wstring url = Utils::Utf8ToWide(base + "/pkg/" + md5 + "/setup.exe");
  zvtest::TempDir dir{L"gzip"};
  dltest::FastTiming timing;
  for (bool ranged : {false, true}) {
    SCOPED_TRACE(ranged ? "two connections" : "single connection");
    dltest::Recorder recorder;
    const std::wstring target = dir.file(L"package.exe");
    std::unique_ptr<CDownloader> downloader;
    auto callback = recorder.Callback([&downloader](const dltest::Event& e) {
      if (e.code == DL_CODE_RETRY) downloader->Start();
    });
    if (ranged) {
      auto d = std::make_unique<CMTCurlDownloader>(callback, url, target);
      d->SetTiming(timing.Timing());
      downloader = std::move(d);
    } else {
      auto d = std::make_unique<CCurlDownloader>(callback, url, target);
      d->SetTiming(timing.Timing());
      downloader = std::move(d);
    }
    ASSERT_TRUE(downloader->Start());
    for (size_t ends = 1;; ++ends) {
      ASSERT_TRUE(recorder.WaitForEnds(ends, 120000));
      if (recorder.EndCode(ends) != DL_CODE_RETRY) break;
    }
    EXPECT_EQ(recorder.Events().back().code, DL_CODE_SUCCESS) << recorder.Sequence();
    EXPECT_EQ(FileMd5(target), md5);
    downloader.reset();
  }
}

}  // namespace

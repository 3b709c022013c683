// The downloaders against HTTPS servers with real certificates (run by https-world.sh):
// the good certificate downloads end to end; an untrusted root, an expired certificate
// and a certificate for another host each end the download in DL_CODE_FAIL before a
// byte of the package arrives, so nothing is ever renamed onto the target.
#include "download/curl_downloader.h"
#include "download/file_io.h"
#include "download/integrity.h"
#include "download/mt_curl_downloader.h"
#ifdef _WIN32
#include "download/win_downloader.h"
#endif
#include "download_test_support.h"
#include "https_world.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using httpsworld::Cert;

enum class Kind { Single, Multi, System };

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Single: return "single connection";
    case Kind::Multi: return "two connections";
    case Kind::System: return "system URL service";
  }
  return "";
}

std::vector<Kind> Kinds() {
#ifdef _WIN32
  return {Kind::Single, Kind::Multi, Kind::System};
#else
  return {Kind::Single, Kind::Multi};  // the system URL service is Windows' own
#endif
}

class HttpsDownload : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(httpsworld::Missing(), ""); }

  // Runs one download to its end, starting it again on DL_CODE_RETRY as the orchestrator
  // does; the events are in `recorder`.
  void Run(Kind kind, Cert cert, const std::wstring& target, const std::string& query = "") {
    DownloadFiles::Remove(target);  // nothing left by an earlier case
    const std::wstring url = Utils::Utf8ToWide(httpsworld::RedirectUrl(httpsworld::HttpsBase(cert)) + query);
    auto callback = recorder.Callback([this](const dltest::Event& e) {
      if (e.code == DL_CODE_RETRY) downloader->Start();
    });
    switch (kind) {
      case Kind::Single: {
        auto d = std::make_unique<CCurlDownloader>(callback, url, target);
        d->SetTiming(timing.Timing());
        downloader = std::move(d);
        break;
      }
      case Kind::Multi: {
        auto d = std::make_unique<CMTCurlDownloader>(callback, url, target);
        d->SetTiming(timing.Timing());
        downloader = std::move(d);
        break;
      }
      case Kind::System: {
#ifdef _WIN32
        auto d = std::make_unique<CWinDownloader>(callback, url, target);
        d->SetTiming(timing.Timing());
        downloader = std::move(d);
#endif
        break;
      }
    }
    ASSERT_TRUE(downloader);
    ASSERT_TRUE(downloader->Start());
    // A run that ends in DL_CODE_RETRY is followed by another one.
    for (size_t ends = 1;; ++ends) {
      ASSERT_TRUE(recorder.WaitForEnds(ends, 120000));
      if (recorder.EndCode(ends) != DL_CODE_RETRY) break;
    }
  }

  // Bytes in the part files that the downloaders keep beside the target.
  static size_t PartBytes(const std::wstring& target) {
    size_t bytes = 0;
    for (const wchar_t* suffix : {L".part", L"_0", L"_1"})
      if (dltest::Exists(target + suffix)) bytes += dltest::ReadFile(target + suffix).size();
    return bytes;
  }

  zvtest::TempDir dir{L"https"};
  dltest::Recorder recorder;
  dltest::FastTiming timing;
  std::unique_ptr<CDownloader> downloader;
};

TEST_F(HttpsDownload, TrustedCertificateDownloadsTheWholePackage) {
  // The revocation list of the second certificate cannot be fetched: by the product's
  // best-effort rule that is no reason to refuse it.
  for (Cert cert : {Cert::Good, Cert::UnreachableCrl}) {
    for (Kind kind : Kinds()) {
      SCOPED_TRACE(std::string(KindName(kind)) + ", " + httpsworld::Name(cert));
      recorder.Clear();
      const std::wstring target = dir.file(L"package.exe");
      Run(kind, cert, target);
      const auto events = recorder.Events();
      EXPECT_EQ(events.back().code, DL_CODE_SUCCESS) << recorder.Sequence() << " value " << events.back().value;
      EXPECT_EQ(FileMd5(target), httpsworld::PackageMd5());
      downloader.reset();
      DownloadFiles::Remove(target);
    }
  }
}

TEST_F(HttpsDownload, UntrustedExpiredAndWrongHostCertificatesFailWithNothingOnDisk) {
  for (Cert cert : {Cert::Untrusted, Cert::Expired, Cert::WrongHost}) {
    for (Kind kind : Kinds()) {
      SCOPED_TRACE(std::string(KindName(kind)) + ", " + httpsworld::Name(cert));
      recorder.Clear();
      const std::wstring target = dir.file(L"package.exe");
      zvtest::LogCapture log;
      Run(kind, cert, target);
      const auto events = recorder.Events();
      EXPECT_EQ(events.back().code, DL_CODE_FAIL) << recorder.Sequence();
#ifdef _WIN32
      if (kind == Kind::System) {
        EXPECT_EQ(events.back().value, double(INET_E_INVALID_CERTIFICATE));  // the system's own check
      } else {
        // The product's check refused the server (natively OpenSSL does, in the handshake).
        EXPECT_TRUE(log.contains(L"server refused: localhost: "));
      }
#endif
      EXPECT_EQ(events.back().text, kind == Kind::System ? kEngineUrlDownload : kEngineLibCurl);
      // Refused before the request: no package byte arrived, so no progress either.
      EXPECT_TRUE(recorder.Progress().empty()) << recorder.Sequence();
      EXPECT_FALSE(dltest::Exists(target));
      EXPECT_EQ(PartBytes(target), 0u);
      downloader.reset();
    }
  }
}

TEST_F(HttpsDownload, ARedirectFromHttpsToPlainHttpIsNotFollowed) {
  // The redirect points at the same server over plain HTTP, which would serve the
  // package: only the refusal of the downgrade fails the download.
  for (Kind kind : {Kind::Single, Kind::Multi}) {
    SCOPED_TRACE(KindName(kind));
    recorder.Clear();
    const std::wstring target = dir.file(L"package.exe");
    Run(kind, Cert::Good, target, "?redirect_origin=" + httpsworld::HttpBase(Cert::Good));
    const auto events = recorder.Events();
    EXPECT_EQ(events.back().code, DL_CODE_FAIL) << recorder.Sequence();
    EXPECT_TRUE(recorder.Progress().empty()) << recorder.Sequence();
    EXPECT_FALSE(dltest::Exists(target));
    EXPECT_EQ(PartBytes(target), 0u);
    downloader.reset();
  }
  // An HTTPS redirect to HTTPS is followed as before.
  recorder.Clear();
  const std::wstring target = dir.file(L"package.exe");
  Run(Kind::Single, Cert::Good, target, "?redirect_origin=" + httpsworld::HttpsBase(Cert::Good));
  EXPECT_EQ(recorder.Events().back().code, DL_CODE_SUCCESS) << recorder.Sequence();
  EXPECT_EQ(FileMd5(target), httpsworld::PackageMd5());
}

}  // namespace

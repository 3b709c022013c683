// The diagnostic lines of the downloaders: label and message exactly as the log
// catalogue has them, endings included.
#include "download/curl_downloader.h"
#include "download/mt_curl_downloader.h"

#include "devserver/devserver.h"
#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

// One line the log must hold. The label is matched whole, and the message must be the entire rest
// of the line, with its "\r\n" or other ending.
struct Expected {
  const wchar_t* label;
  std::wstring message;  // the line's end, after "): "... ">: "
};

// True when some line has this label and ends with this message.
bool Logged(const std::vector<std::wstring>& lines, const Expected& e) {
  // The bracket before and the ")<" after the label stop it from matching as part of a longer
  // name.
  const std::wstring label = std::wstring(L"(") + e.label + L")<";
  for (const auto& line : lines) {
    if (line.find(label) == std::wstring::npos) continue;
    // Searching from the label onwards skips a ">: " that stands earlier in the line. Adding 3
    // steps over those three characters, and comparing up to npos makes extra text after the
    // message a mismatch.
    const size_t colon = line.find(L">: ", line.find(label));
    if (colon != std::wstring::npos && line.compare(colon + 3, std::wstring::npos, e.message) == 0) return true;
  }
  return false;
}

// Runs one download to its end and returns what was logged meanwhile. The inner block destroys the
// downloader before the lines are read, so lines written during its destruction count too. The
// recorder and timing are declared outside the block because the callback points into the
// recorder, which must outlive the downloader.
template <typename Downloader>
std::vector<std::wstring> RunLogged(const std::string& url, const std::wstring& target) {
  zvtest::LogCapture capture;
  dltest::Recorder recorder;
  dltest::FastTiming timing;
  {
    Downloader downloader(recorder.Callback(), Utils::Utf8ToWide(url), target);
    downloader.SetTiming(timing.Timing());
    downloader.Start();
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a timeout the caller still gets the lines logged so far.
    EXPECT_TRUE(recorder.WaitForEnds(1));
  }
  return capture.lines();
}

TEST(DownloadLog, SingleConnectionLines) {
  devserver::Server server;
  ASSERT_TRUE(server.Start());
  server.AddPackage("log.exe", dltest::Bytes(2 << 20, 1));
  devserver::Faults faults;
  // The 2 MiB package breaks off after 1 MiB on its first request only, so a single run logs both
  // the partial-file error and the clean end of the resumed transfer.
  faults.closeAfterBytes = 1 << 20;
  faults.faultyRequests = 1;
  server.SetFaults("log.exe", faults);
  zvtest::TempDir dir(L"zv-dllog");
  const auto lines = RunLogged<CCurlDownloader>(server.RedirectUrl(), dir.file(L"p.exe"));
  // The order here is for reading: each entry is searched for on its own, so a change in the order
  // of the log lines would not fail this test. The words after "error:0:" and "error:18:" are
  // libcurl's texts for those result codes.
  const Expected expected[] = {
      {L"CurlClient::Start", L"start download\r\n"},
      {L"CurlClient::Head", L"error:0:No error\r\n"},
      {L"CurlClient::GetDownloadFileLength", L"error:0:No error\r\n"},
      {L"CurlClient::Start", L"error:18:Transferred a partial file\r\n"},
      {L"CCurlDownloader::dlThreadFun", L"CurlDownLoader Code=18\r\n"},
      {L"CurlClient::Start", L"error:0:No error\r\n"},
      {L"CurlClient::Start", L"end download\r\n"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(Utils::WideToUtf8(std::wstring(e.label) + L" " + e.message));
    EXPECT_TRUE(Logged(lines, e));
  }
  bool progress = false;
  // The figures in a progress line vary from run to run, so just its fixed pieces are checked.
  // Unlike the lines above, it ends in a space and a bare "\n".
  for (const auto& line : lines)
    if (line.find(L"(CurlClient::ProgressCallback)<") != std::wstring::npos &&
        line.find(L"M   progress:") != std::wstring::npos && line.find(L"%  speed:") != std::wstring::npos &&
        line.size() > 2 && line.compare(line.size() - 2, 2, L" \n") == 0)
      progress = true;
  EXPECT_TRUE(progress);
}

TEST(DownloadLog, MultiConnectionLines) {
  devserver::Server server;
  ASSERT_TRUE(server.Start());
  server.AddPackage("log.exe", dltest::Bytes(25000001, 2));
  devserver::Faults faults;
  faults.closeAfterBytes = 1 << 20;
  faults.faultyRequests = 1;
  server.SetFaults("log.exe", faults);
  zvtest::TempDir dir(L"zv-dllog");
  const std::wstring target = dir.file(L"p.exe");
  const auto lines = RunLogged<CMTCurlDownloader>(server.RedirectUrl(), target);
  const Expected expected[] = {
      {L"CMTCurlDownloader::Start_Down", L"start download\r\n"},
      {L"CMTCurlDownloader::getRealDownloadUrl",
       Utils::Utf8ToWide("Download File real url " + server.PackageUrl("log.exe") + "\r\n")},
      {L"CMTCurlDownloader::getRealDownloadUrl", L"Download File Length 25000001\r\n"},
      {L"CMTCurlDownloader::downloadExe", L"error:18:Transferred a partial file\r\n"},
      {L"CMTCurlDownloader::downloadThreadFun", L"CurlDownLoader Code=18\r\n"},
      {L"CMTCurlDownloader::downloadExe", L"curl_easy_cleanup\r\n"},
      {L"CMTCurlDownloader::waitForFinishThreadFun",
       L"partPath::" + target + L"_1\r\n"},
      {L"CMTCurlDownloader::waitForFinishThreadFun", L"finish recv\r\n"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(Utils::WideToUtf8(std::wstring(e.label) + L" " + e.message));
    EXPECT_TRUE(Logged(lines, e));
  }
}

TEST(DownloadLog, NoLineHoldsTheAddressesCredentials) {
  // libcurl keeps the user info in the effective address that the downloaders log, and
  // a token in the query stays there too.
  devserver::Server server;
  ASSERT_TRUE(server.Start());
  server.AddPackage("log.exe", dltest::Bytes(2 << 20, 1));
  const std::string base = server.BaseUrl();
  const std::string path = "/pkg/" + server.PackageMd5("log.exe") + "/log.exe";
  const std::string url = "http://bob:s3cret@" + base.substr(7) + path + "?access_token=t0ken-value";
  zvtest::TempDir dir(L"zv-dllog");
  for (bool ranged : {false, true}) {
    SCOPED_TRACE(ranged ? "two connections" : "single connection");
    const auto lines = ranged ? RunLogged<CMTCurlDownloader>(url, dir.file(L"p.exe"))
                              : RunLogged<CCurlDownloader>(url, dir.file(L"p.exe"));
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
      EXPECT_EQ(line.find(L"s3cret"), std::wstring::npos) << Utils::WideToUtf8(line);
      EXPECT_EQ(line.find(L"bob"), std::wstring::npos) << Utils::WideToUtf8(line);
      EXPECT_EQ(line.find(L"t0ken-value"), std::wstring::npos) << Utils::WideToUtf8(line);
    }
    if (ranged) {
      EXPECT_TRUE(Logged(lines, {L"CMTCurlDownloader::getRealDownloadUrl",
                                 L"Download File real url http://***@" + Utils::Utf8ToWide(base.substr(7) + path) +
                                     L"?access_token=***\r\n"}));
    }
  }
}

}  // namespace

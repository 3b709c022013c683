#include "download/curl_downloader.h"

#include "devserver/devserver.h"
#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using dltest::Bytes;
using dltest::ReadFile;

class CurlDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  // Runs one downloader until `ends` runs have ended; on DL_CODE_RETRY the callback
  // starts it again from inside itself, as the orchestrator does.
  void Run(const std::string& url, size_t ends = 1) {
    target = dir.file(L"package.exe");
    Utils::RemoveFile(target);
    downloader = std::make_unique<CCurlDownloader>(
        recorder.Callback([this](const dltest::Event& e) {
          if (e.code == DL_CODE_RETRY) downloader->Start();
        }),
        Utils::Utf8ToWide(url), target);
    downloader->SetTiming(timing.Timing());
    downloader->Start();
    ASSERT_TRUE(recorder.WaitForEnds(ends));
    downloader.reset();
  }
  size_t Gets() { return server.CountRequests("GET", "/pkg/"); }

  devserver::Server server;
  zvtest::TempDir dir{L"zv-curldl"};
  dltest::Recorder recorder;
  dltest::FastTiming timing;
  std::wstring target;
  std::unique_ptr<CCurlDownloader> downloader;
};

TEST_F(CurlDownloaderTest, OutcomesAndAttemptBudget) {
  struct Case {
    const char* name;
    size_t size;
    std::string query;  // carried through the redirect onto every package request
    bool digestInPath;
    const char* sequence;
    double lastValue;
    size_t waits;  // 500 ms each
    size_t gets;
  };
  const Case cases[] = {
      {"digest in the address", 3 << 20, "", true, "1001 1002 1003", 0.0, 0, 1},
      {"no digest component", 3 << 20, "", false, "1001 1002 1006 1003", 0.0, 0, 1},
      {"exactly 1 MiB", 1 << 20, "", true, "1001 1002 1003", 0.0, 0, 1},
      {"no content length: six attempts", 3 << 20, "framing=close", true, "1001 1004", -998.0, 5, 0},
      {"server error: six attempts", 3 << 20, "status=500", true, "1001 1004", -998.0, 5, 0},
      // The digest runs across the resumes: a digest out of step would fail the check.
      {"drops resume from the part file", 2 << 20, "close_after=262144", true, "1001 1002 1003", 0.0, 7, 8},
      {"resumes without a length end short", 2 << 20, "range_framing=close&close_after=600000", true,
       "1001 1002 1003", 0.0, 3, 4},
      {"twelve drops use up the budget", 4 << 20, "close_after=262144", true, "1001 1002 1004", 18.0, 11, 12},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    timing = {};
    const std::string name = "c" + std::to_string(++index) + ".exe";
    const std::string body = Bytes(c.size, index);
    server.AddPackage(name, body);
    server.SelectPackage(name);
    server.ClearRequests();
    std::string url = c.digestInPath ? server.RedirectUrl() : server.BaseUrl() + "/pkg/x/" + name;
    if (!c.query.empty()) url += "?" + c.query;
    Run(url);

    EXPECT_EQ(recorder.Sequence(), c.sequence);
    const auto events = recorder.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().value, 1.0);
    EXPECT_EQ(events.back().value, c.lastValue);
    EXPECT_EQ(events.back().text, L"LibCurl");
    if (std::string(c.sequence).find("1006") != std::string::npos) {
      EXPECT_EQ(events[events.size() - 2].text, L"curl获取url-md5失败");
    }
    EXPECT_EQ(timing.Waits(), std::vector<uint32_t>(c.waits, 500));
    EXPECT_EQ(Gets(), c.gets);
    const auto progress = recorder.Progress();
    // Resumed bytes count from the first report of each attempt, so progress never
    // falls back when a dropped transfer resumes.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (double p : progress) EXPECT_TRUE(p > 0.0 && p <= 1.0) << p;
    if (events.back().code == DL_CODE_SUCCESS) {
      EXPECT_TRUE(ReadFile(target) == body);
    } else {
      EXPECT_FALSE(dltest::Exists(target));
    }
    EXPECT_FALSE(dltest::Exists(target + L".part")) << "the client removes its part file";
  }
}

// A transfer drops and the server then ignores the resume's range, sending the whole
// body: the part file cannot be continued, so the next attempt starts over and succeeds.
TEST_F(CurlDownloaderTest, ResumeAnsweredWithTheWholeBodyStartsOver) {
  const std::string body = Bytes(2 << 20, 41);
  server.AddPackage("whole.exe", body);
  server.SelectPackage("whole.exe");
  devserver::Faults faults;
  faults.closeAfterBytes = 262144;
  faults.faultyRequests = 1;
  server.SetFaults("whole.exe", faults);
  Run(server.RedirectUrl() + "?ignore_range=1");
  EXPECT_EQ(recorder.Sequence(), "1001 1002 1003");
  EXPECT_TRUE(ReadFile(target) == body);
  EXPECT_FALSE(dltest::Exists(target + L".part"));
  EXPECT_EQ(Gets(), 3u);  // the drop, the refused resume, the whole body
}

// Between two attempts the part file loses bytes that the first attempt had written (a
// disk that refused the run time's buffered tail): the digest follows the file on disk,
// the next attempt resumes from what it holds, and the package passes its check.
TEST_F(CurlDownloaderTest, PartFileThatLostItsTailIsDigestedAgain) {
  const std::string body = Bytes(3 << 20, 42);
  server.AddPackage("lost.exe", body);
  devserver::Faults faults;
  faults.closeAfterBytes = 1 << 20;
  faults.faultyRequests = 1;
  server.SetFaults("lost.exe", faults);
  target = dir.file(L"package.exe");
  DownloadTiming t = timing.Timing();
  auto record = t.wait;
  int64_t heldBefore = -1;
  t.wait = [&, record](uint32_t ms, const std::atomic<bool>& cancel) {
    const std::wstring part = target + L".part";
    heldBefore = Utils::FileSize(part);
    std::filesystem::resize_file(std::filesystem::path(part), 300000);
    record(ms, cancel);
  };
  downloader = std::make_unique<CCurlDownloader>(recorder.Callback(), Utils::Utf8ToWide(server.RedirectUrl()), target);
  downloader->SetTiming(t);
  downloader->Start();
  ASSERT_TRUE(recorder.WaitForEnds(1));
  downloader.reset();
  EXPECT_EQ(heldBefore, 1 << 20);
  EXPECT_EQ(recorder.Sequence(), "1001 1002 1003");
  EXPECT_TRUE(ReadFile(target) == body);
  std::vector<std::string> ranges;
  for (const auto& r : server.Requests())
    if (r.method == "GET") ranges.push_back(r.range);
  EXPECT_EQ(ranges, (std::vector<std::string>{"", "bytes=300000-"}));
}

TEST_F(CurlDownloaderTest, DigestMismatchRetriesOnceFromInsideTheCallback) {
  const std::string body = Bytes(2 << 20, 3);
  server.AddPackage("m.exe", body);
  Run(server.RedirectUrl() + "?wrong_digest=1", 2);
  EXPECT_EQ(recorder.Sequence(), "1001 1002 1006 1005 1001 1002 1006 1004");
  for (const auto& e : recorder.Events()) {
    if (e.code == DL_CODE_MESSAGE) EXPECT_EQ(e.text, L"curl文件md5校验失败");
    if (e.code == DL_CODE_RETRY || e.code == DL_CODE_FAIL) {
      EXPECT_EQ(e.value, 0.0);
      EXPECT_EQ(e.text, L"LibCurl");
    }
  }
  // The second run fetched the whole file again, without resolving the address anew.
  const auto requests = server.Requests();
  ASSERT_EQ(Gets(), 2u);
  for (const auto& r : requests)
    if (r.method == "GET") EXPECT_EQ(r.range, "");
  EXPECT_EQ(server.CountRequests("HEAD", "/redirect/"), 1u);
}

TEST_F(CurlDownloaderTest, MixedFailuresSpendTheBudgetByKind) {
  server.AddPackage("x.exe", Bytes(3 << 20, 5));
  devserver::Faults faults;
  faults.closeAfterBytes = 100000;
  faults.faultyRequests = 1;
  server.SetFaults("x.exe", faults);
  // After the first (partial) attempt the server goes away: every later attempt cannot
  // connect (7). Budget 12 - 1, then 2 per attempt: seven attempts in all.
  DownloadTiming t = timing.Timing();
  auto record = t.wait;
  t.wait = [this, record](uint32_t ms, const std::atomic<bool>& cancel) {
    server.Stop();
    record(ms, cancel);
  };
  target = dir.file(L"package.exe");
  downloader = std::make_unique<CCurlDownloader>(recorder.Callback(), Utils::Utf8ToWide(server.RedirectUrl()), target);
  downloader->SetTiming(t);
  downloader->Start();
  ASSERT_TRUE(recorder.WaitForEnds(1));
  downloader.reset();
  const auto events = recorder.Events();
  EXPECT_EQ(events.back().code, DL_CODE_FAIL);
  EXPECT_EQ(events.back().value, 7.0);
  EXPECT_EQ(timing.Waits().size(), 6u);
}

TEST_F(CurlDownloaderTest, DestroyedMidTransfer) {
  server.AddPackage("slow.exe", Bytes(4 << 20, 6));
  target = dir.file(L"package.exe");
  auto slow = std::make_unique<CCurlDownloader>(
      recorder.Callback(), Utils::Utf8ToWide(server.RedirectUrl() + "?rate=200000"), target);
  slow->SetTiming(timing.Timing());
  slow->Start();
  for (int i = 0; i < 500 && recorder.Progress().empty(); ++i) Utils::SleepMs(10);
  ASSERT_FALSE(recorder.Progress().empty());
  slow.reset();  // aborts the transfer and waits for the worker
  const size_t seen = recorder.Events().size();
  EXPECT_EQ(recorder.Sequence(), "1001 1002");
  Utils::SleepMs(50);
  EXPECT_EQ(recorder.Events().size(), seen) << "nothing is sent after destruction";
  EXPECT_FALSE(dltest::Exists(target));
  EXPECT_FALSE(dltest::Exists(target + L".part"));
}

TEST_F(CurlDownloaderTest, NewStartAfterFailureReusesTheResolution) {
  const std::string body = Bytes(2 << 20, 8);
  server.AddPackage("again.exe", body);
  devserver::Faults faults;
  faults.closeAfterBytes = 0;
  faults.faultyRequests = 12;  // every attempt of the first run breaks off at once
  server.SetFaults("again.exe", faults);
  target = dir.file(L"package.exe");
  downloader = std::make_unique<CCurlDownloader>(recorder.Callback(), Utils::Utf8ToWide(server.RedirectUrl()), target);
  downloader->SetTiming(timing.Timing());
  downloader->Start();
  ASSERT_TRUE(recorder.WaitForEnds(1));
  downloader->Start();  // the user asks again, from another thread than the worker
  ASSERT_TRUE(recorder.WaitForEnds(2));
  downloader.reset();
  EXPECT_EQ(recorder.Sequence(), "1001 1004 1001 1002 1003");
  EXPECT_EQ(recorder.Events()[1].value, 18.0);
  EXPECT_TRUE(ReadFile(target) == body);
  EXPECT_EQ(server.CountRequests("HEAD", "/redirect/"), 1u);
}

}  // namespace

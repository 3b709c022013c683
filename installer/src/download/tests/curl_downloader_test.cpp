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
    if (e.code == DL_CODE_MESSAGE) {
      EXPECT_EQ(e.text, L"curl文件md5校验失败");
    }
    if (e.code == DL_CODE_RETRY || e.code == DL_CODE_FAIL) {
      EXPECT_EQ(e.value, 0.0);
      EXPECT_EQ(e.text, L"LibCurl");
    }
  }
  // The second run fetched the whole file again, without resolving the address anew.
  const auto requests = server.Requests();
  ASSERT_EQ(Gets(), 2u);
  for (const auto& r : requests)
    if (r.method == "GET") {
      EXPECT_EQ(r.range, "");
    }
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

// The program ends in the middle of the download (the downloader is destroyed while its
// worker runs): the part file and its record stay, and a new downloader for the same
// package (the next run) asks only for the rest, naming the version it holds. Whatever
// does not show the same version starts over from byte 0.
TEST_F(CurlDownloaderTest, DownloadInterruptedByTheProgramsEndContinuesInTheNextRun) {
  struct Case {
    const char* name;
    std::string query;  // on both runs' address
    bool replaced;      // the server has another package (new digest and address) in between
    bool resumes;
    const char* ifRange;  // "etag" or "date": the validator the resume names
  };
  const Case cases[] = {
      {"the same package", "", false, true, "etag"},
      {"a server with Last-Modified only", "validators=last_modified", false, true, "date"},
      {"the package changed on the server", "", true, false, nullptr},
      {"a server without validators", "validators=none", false, false, nullptr},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    const std::string name = "run" + std::to_string(++index) + ".exe";
    const std::string first = Bytes(4 << 20, 60 + index);
    server.AddPackage(name, first);
    server.SelectPackage(name);
    devserver::Faults slow;
    slow.rateBytesPerSecond = 1 << 20;
    server.SetFaults(name, slow);
    const std::wstring url = Utils::Utf8ToWide(server.RedirectUrl() + (c.query.empty() ? "" : "?" + c.query));
    target = dir.file(L"package.exe");
    Utils::RemoveFile(target);
    const std::wstring part = target + L".part";

    auto run1 = std::make_unique<CCurlDownloader>(recorder.Callback(), url, target);
    run1->SetTiming(timing.Timing());
    run1->Start();
    for (int i = 0; i < 1000 && dltest::ReadFile(part).size() < (512u << 10); ++i) Utils::SleepMs(10);
    run1.reset();  // aborts the transfer and waits for the worker
    const size_t seen = recorder.Events().size();
    EXPECT_EQ(recorder.Sequence(), "1001 1002");
    Utils::SleepMs(50);
    EXPECT_EQ(recorder.Events().size(), seen) << "nothing is sent after destruction";
    EXPECT_FALSE(dltest::Exists(target));
    const std::string kept = ReadFile(part);
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), first.size());
    EXPECT_TRUE(kept == first.substr(0, kept.size()));
    EXPECT_EQ(dltest::Exists(part + L".resume"), c.query != "validators=none")
        << "a record is kept only when the server named the version";

    std::string body = first;
    if (c.replaced) {
      body = Bytes(first.size() + 1000, 90 + index);
      server.AddPackage(name, body);
    }
    server.SetFaults(name, devserver::Faults());
    server.ClearRequests();
    recorder.Clear();
    Run(Utils::WideToUtf8(url));
    EXPECT_EQ(recorder.Sequence(), "1001 1002 1003");
    EXPECT_TRUE(ReadFile(target) == body);
    EXPECT_FALSE(dltest::Exists(part));
    EXPECT_FALSE(dltest::Exists(part + L".resume"));

    std::vector<devserver::RequestRecord> gets;
    for (const auto& r : server.Requests())
      if (r.method == "GET") gets.push_back(r);
    ASSERT_EQ(gets.size(), 1u);
    const auto ifRange = gets[0].headers.find("If-Range");
    if (c.resumes) {
      EXPECT_EQ(gets[0].range, "bytes=" + std::to_string(kept.size()) + "-");
      ASSERT_NE(ifRange, gets[0].headers.end());
      EXPECT_EQ(ifRange->second,
                std::string(c.ifRange) == "etag" ? server.PackageEtag(name) : server.PackageLastModified(name));
      EXPECT_EQ(gets[0].status, 206);
      EXPECT_EQ(gets[0].bytesSent, body.size() - kept.size()) << "only the rest travels";
    } else {
      EXPECT_EQ(gets[0].range, "");
      EXPECT_EQ(ifRange, gets[0].headers.end());
      EXPECT_EQ(gets[0].bytesSent, body.size());
    }
  }
}

// The package changes on the server (same address, same size) while a dropped transfer
// waits for its resume. A server that honours If-Range answers with the whole new body;
// one that ignores it sends the rest of the new file, which the client sees by its
// validator before a byte is written. Either way the attempt after starts over and the
// target is the new file, never old bytes followed by new ones.
TEST_F(CurlDownloaderTest, ResumeOfAChangedPackageStartsOver) {
  struct Case {
    const char* name;
    std::string query;
    int refusedStatus;  // of the resume that is refused
  };
  const Case cases[] = {
      {"If-Range honoured", "", 200},
      {"If-Range ignored", "ignore_if_range=1", 206},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    timing = {};
    const std::string name = "changing" + std::to_string(++index) + ".exe";
    const std::string before = Bytes(2 << 20, 70 + index);
    const std::string after = Bytes(2 << 20, 80 + index);
    server.AddPackage(name, before);
    devserver::Faults faults;
    faults.closeAfterBytes = 300000;
    faults.faultyRequests = 1;
    server.SetFaults(name, faults);
    server.ClearRequests();
    DownloadTiming t = timing.Timing();
    auto record = t.wait;
    bool replaced = false;
    t.wait = [&, record](uint32_t ms, const std::atomic<bool>& cancel) {
      if (!replaced) {
        server.AddPackage(name, after);
        server.SetFaults(name, devserver::Faults());
        replaced = true;
      }
      record(ms, cancel);
    };
    // No digest in the address: the address stays the same when the package changes.
    target = dir.file(L"package.exe");
    downloader = std::make_unique<CCurlDownloader>(
        recorder.Callback(), Utils::Utf8ToWide(server.BaseUrl() + "/pkg/x/" + name + (c.query.empty() ? "" : "?" + c.query)),
        target);
    downloader->SetTiming(t);
    downloader->Start();
    ASSERT_TRUE(recorder.WaitForEnds(1));
    downloader.reset();
    EXPECT_EQ(recorder.Sequence(), "1001 1002 1006 1003");
    EXPECT_TRUE(ReadFile(target) == after);

    std::vector<devserver::RequestRecord> gets;
    for (const auto& r : server.Requests())
      if (r.method == "GET") gets.push_back(r);
    ASSERT_EQ(gets.size(), 3u);  // the drop, the refused resume, the new file
    EXPECT_EQ(gets[1].range, "bytes=300000-");
    EXPECT_EQ(gets[1].headers.count("If-Range"), 1u);
    EXPECT_EQ(gets[1].status, c.refusedStatus);
    EXPECT_EQ(gets[2].range, "");
    EXPECT_EQ(gets[2].headers.count("If-Range"), 0u);
    // The address and size were resolved again after the refusal.
    EXPECT_EQ(server.CountRequests("HEAD", "/pkg/"), 2u);
  }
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

/*
 * Runs the ranged downloader against a local HTTP server and compares the event codes, the Range
 * headers the server received and the files on disk. The fixture's Run builds the downloader,
 * starts it again after 1005 (retry) and destroys it before the test looks at the results. In the
 * sequences 1001 opens a run, 1002 is progress, 1006 a message, 1003 success and 1004 failure.
 * Faults such as early closes and ignored ranges are set on the server, and waits are recorded by
 * their length, so attempts can be counted from them.
 */
#include "download/mt_curl_downloader.h"

#include "app/settings.h"
#include "devserver/devserver.h"
#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using dltest::Bytes;
using dltest::ReadFile;

// The length is divided by 10 MiB (10485760 bytes), rounded down and capped at two, so 20971519 is
// still one range, 20971520 is two and 104857600 is not ten. The last range takes the odd byte:
// 25000001 gives 12500000 and 12500001.
TEST(MTCurlDownloaderPlan, OneRangePerTenMiBAtMostTwo) {
  struct Case { int64_t length; std::vector<int64_t> sizes; };
  const Case cases[] = {
      {256, {256}},
      {15728640, {15728640}},
      {20971519, {20971519}},
      {20971520, {10485760, 10485760}},
      {25000001, {12500000, 12500001}},
      {104857600, {52428800, 52428800}},
      {int64_t(5) << 30, {int64_t(5) << 29, int64_t(5) << 29}},  // past 4 GiB: no 32-bit positions
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(CMTCurlDownloader::PlanParts(c.length), c.sizes);
  }
}

class MTCurlDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  // The flag is global and outlives the fixture. Without this, the test that clears it would make
  // later downloads fail before their first request.
  void TearDown() override { Settings().m_CurlReady = true; }

  // Runs a downloader until `ends` runs have ended; onRetry runs inside the callback
  // before it starts the downloader again, as the orchestrator does.
  void Run(const std::string& url, size_t ends = 1, std::function<void()> onRetry = nullptr) {
    // The target path is the same for every run of a fixture, so a looped test's next case
    // replaces the package of the one before.
    target = dir.file(L"package.exe");
    downloader = std::make_unique<CMTCurlDownloader>(
        recorder.Callback([this, onRetry](const dltest::Event& e) {
          if (e.code != DL_CODE_RETRY) return;
          if (onRetry) onRetry();
          downloader->Start();
        }),
        Utils::Utf8ToWide(url), target);
    downloader->SetTiming(timing.Timing());
    downloader->Start();
    // A run that ends in 1005 counts as an end too, so a test with one retry passes 2 here.
    ASSERT_TRUE(recorder.WaitForEnds(ends));
    // Destruction joins the run's threads. After it no event, request or file change can follow,
    // so the checks after Run need no further waiting.
    downloader.reset();
  }
  // HEAD requests are left out: they resolve the address and carry no package bytes. The sort is
  // by text, not by number, so "bytes=5000000-" comes after "bytes=22500000-" in expected lists.
  std::vector<std::string> GetRanges() {
    std::vector<std::string> ranges;
    for (const auto& r : server.Requests())
      if (r.method == "GET") ranges.push_back(r.range);
    std::sort(ranges.begin(), ranges.end());
    return ranges;
  }
  // Gives -1 when the part file does not exist, which differs from 0 for a file that was created
  // but got no bytes.
  int64_t PartSize(int index) { return Utils::FileSize(target + L"_" + std::to_wstring(index)); }
  size_t WaitsOf(uint32_t ms) {
    const auto waits = timing.Waits();
    return size_t(std::count(waits.begin(), waits.end(), ms));
  }

  devserver::Server server;
  zvtest::TempDir dir{L"zv-mtdl"};
  dltest::Recorder recorder;
  dltest::FastTiming timing;
  std::wstring target;
  // Declared last so that it is destroyed first. If an assertion leaves Run early, its threads may
  // still use the recorder, the timing and the server, which must outlive it.
  std::unique_ptr<CMTCurlDownloader> downloader;
};

TEST_F(MTCurlDownloaderTest, RangesAndOutcomes) {
  struct Case {
    const char* name;
    size_t size;
    std::string query;
    bool digestInPath;
    const char* sequence;
    std::vector<std::string> ranges;
  };
  // The last three cases expect no ranges at all: the missing length, the error status and the
  // size below 256 are found before a GET goes out.
  const Case cases[] = {
      {"15 MiB is one range", 15728640, "", true, "1001 1002 1003", {"bytes=0-15728639"}},
      {"25,000,001 bytes are two ranges", 25000001, "", true, "1001 1002 1003",
       {"bytes=0-12499999", "bytes=12500000-25000000"}},
      {"no digest component", 3 << 20, "", false, "1001 1002 1006 1003", {"bytes=0-3145727"}},
      {"no content length", 3 << 20, "framing=close", true, "1001 1004", {}},
      {"server error", 3 << 20, "status=500", true, "1001 1004", {}},
      {"below 256 bytes", 255, "", true, "1001 1004", {}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    const std::string name = "r" + std::to_string(++index) + ".exe";
    const std::string body = Bytes(c.size, index);
    server.AddPackage(name, body);
    server.SelectPackage(name);
    server.ClearRequests();
    // In the second form the component before the file name is "x", which is no digest. The
    // download then sends message 1006 and still succeeds, unchecked.
    std::string url = c.digestInPath ? server.RedirectUrl() : server.BaseUrl() + "/pkg/x/" + name;
    if (!c.query.empty()) url += "?" + c.query;
    Run(url);

    EXPECT_EQ(recorder.Sequence(), c.sequence);
    const auto events = recorder.Events();
    EXPECT_EQ(events.back().value, 0.0);
    EXPECT_EQ(events.back().text, L"LibCurl");
    if (std::string(c.sequence).find("1006") != std::string::npos) {
      EXPECT_EQ(events[events.size() - 2].text, L"mtcurl获取url-md5失败");
    }
    EXPECT_EQ(GetRanges(), c.ranges);
    const auto progress = recorder.Progress();
    // Two ranges share one progress figure, which must not fall when their reports interleave.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    for (double p : progress) EXPECT_TRUE(p > 0.0 && p <= 1.0) << p;
    if (events.back().code == DL_CODE_SUCCESS) {
      EXPECT_TRUE(ReadFile(target) == body);
    }
    // The part files are gone once the downloader is, after failure as well as success.
    EXPECT_EQ(PartSize(0), -1);
    EXPECT_EQ(PartSize(1), -1);
  }
}

TEST_F(MTCurlDownloaderTest, DigestMismatchRetriesOnceThenFails) {
  server.AddPackage("m.exe", Bytes(3 << 20, 2));
  Run(server.RedirectUrl() + "?wrong_digest=1", 2, [this] { EXPECT_FALSE(dltest::Exists(target)); });
  EXPECT_EQ(recorder.Sequence(), "1001 1002 1006 1005 1001 1002 1006 1004");
  for (const auto& e : recorder.Events()) {
    if (e.code == DL_CODE_MESSAGE) {
      EXPECT_EQ(e.text, L"mtcurl文件md5校验失败");
    }
    if (e.code == DL_CODE_RETRY || e.code == DL_CODE_FAIL) {
      EXPECT_EQ(e.value, 0.0);
    }
  }
  EXPECT_EQ(server.CountRequests("HEAD", "/redirect/"), 1u) << "the second run keeps the resolution";
  // A wrong digest shows only when all bytes are there, so nothing can be resumed: the second run
  // asks for the whole range again.
  EXPECT_EQ(GetRanges(), (std::vector<std::string>{"bytes=0-3145727", "bytes=0-3145727"}));
}

TEST_F(MTCurlDownloaderTest, ServerIgnoringRangesFailsWithWriteErrorAndWritesNoForeignBytes) {
  server.AddPackage("whole.exe", Bytes(25000001, 3));
  // -2 is neither a size nor the -1 of a missing file, so it shows up if the retry callback never
  // ran.
  int64_t first = -2, second = -2;
  std::vector<std::string> firstRun;
  Run(server.RedirectUrl() + "?ignore_range=1", 2, [&] {
    first = PartSize(0);
    second = PartSize(1);
    firstRun = GetRanges();
    server.ClearRequests();
  });
  // Run 1: range 0 takes its bytes from the start of the whole body and is done after
  // one request; range 1 refuses a body that starts at byte 0 (23) on all seven of its
  // attempts. Run 2 (after the retry) fetches only range 1 and then fails for good.
  EXPECT_EQ(recorder.Sequence(), "1001 1002 1005 1001 1004");
  for (const auto& e : recorder.Events()) {
    if (e.code != DL_CODE_RETRY && e.code != DL_CODE_FAIL) continue;
    // 23 is libcurl's write error, raised when the downloader declines the body.
    EXPECT_EQ(e.value, 23.0);
    EXPECT_EQ(e.text, L"LibCurl");
  }
  EXPECT_EQ(first, 12500000);
  EXPECT_EQ(second, 0);
  // Each run's requests as a set: the two ranges run side by side in no fixed order.
  std::vector<std::string> range1(7, "bytes=12500000-25000000");
  EXPECT_EQ(GetRanges(), range1);
  // "bytes=0-" sorts before "bytes=12500000-", so inserting at the front keeps the list in
  // GetRanges order.
  range1.insert(range1.begin(), "bytes=0-12499999");
  EXPECT_EQ(firstRun, range1);
  EXPECT_EQ(WaitsOf(400), 12u);  // six between the seven attempts of range 1, in each run
  // Two range threads start in the first run and one in the second, as range 0 is already full.
  EXPECT_EQ(WaitsOf(100), 3u);   // the gap after each range thread's start
}

// A range answered without a length whose connection closes early looks complete to
// libcurl. It is short: partial (18), resumed from its next byte.
TEST_F(MTCurlDownloaderTest, ShortRangeWithoutLengthIsResumed) {
  struct Case {
    const char* name;
    size_t size;
    uint64_t closeAfter;  // on every range request
    std::vector<std::string> ranges;
  };
  // Every request delivers closeAfter bytes at most. For 3145728 bytes at 1000000 each that takes
  // four requests, the last for 145728 bytes; each 12500000-byte half at 5000000 takes three.
  const Case cases[] = {
      {"one range", 3 << 20, 1000000,
       {"bytes=0-3145727", "bytes=1000000-3145727", "bytes=2000000-3145727", "bytes=3000000-3145727"}},
      {"two ranges", 25000001, 5000000,
       {"bytes=0-12499999", "bytes=10000000-12499999", "bytes=12500000-25000000", "bytes=17500000-25000000",
        "bytes=22500000-25000000", "bytes=5000000-12499999"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    // Drops the waits of the case before, which would otherwise be added to this one's count.
    timing = {};
    const std::string name = "s" + std::to_string(++index) + ".exe";
    const std::string body = Bytes(c.size, 30 + index);
    server.AddPackage(name, body);
    server.SelectPackage(name);
    server.ClearRequests();
    Run(server.RedirectUrl() + "?range_framing=close&close_after=" + std::to_string(c.closeAfter));
    EXPECT_EQ(recorder.Sequence(), "1001 1002 1003");
    EXPECT_EQ(recorder.Events().back().value, 0.0);
    EXPECT_EQ(recorder.Events().back().text, L"LibCurl");
    EXPECT_EQ(GetRanges(), c.ranges);
    // A range's first request needs no wait: 4 requests for 1 range give 3 waits, 6 requests for 2
    // ranges give 4.
    EXPECT_EQ(WaitsOf(400), c.ranges.size() - CMTCurlDownloader::PlanParts(int64_t(c.size)).size());
    EXPECT_TRUE(ReadFile(target) == body);
  }
}

TEST_F(MTCurlDownloaderTest, PartFilesSurviveARetryOnlyWhenTheRunMadeProgress) {
  struct Case {
    const char* name;
    uint64_t closeAfter;  // for the first run's thirteen attempts
    devserver::Framing rangeFraming;
    const char* sequence;
    int64_t partAtRetry;  // -1: deleted
  };
  // Thirteen attempts of 1000 bytes bring 13000 of 4194304, too little for a 1002 event, and the
  // part is dropped. At 100000 bytes they bring 1300000, which are kept, and the second run asks
  // for bytes=1300000-4194303.
  const Case cases[] = {
      {"no progress: start afresh", 1000, devserver::Framing::ContentLength, "1001 1005 1001 1002 1003", -1},
      {"progress: resume", 100000, devserver::Framing::ContentLength, "1001 1002 1005 1001 1002 1003", 1300000},
      // libcurl sees every attempt end without error; each is short all the same.
      {"progress, ranges without a length: resume", 100000, devserver::Framing::CloseDelimited,
       "1001 1002 1005 1001 1002 1003", 1300000},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.Clear();
    timing = {};
    const std::string name = "k" + std::to_string(++index) + ".exe";
    const std::string body = Bytes(4 << 20, 10 + index);
    server.AddPackage(name, body);
    server.SelectPackage(name);
    devserver::Faults faults;
    faults.closeAfterBytes = c.closeAfter;
    // Covers exactly the first run's attempts, so the second run meets a healthy server.
    faults.faultyRequests = 13;
    faults.rangeFraming = c.rangeFraming;
    server.SetFaults(name, faults);
    server.ClearRequests();
    int64_t partAtRetry = -2;
    Run(server.RedirectUrl(), 2, [&] {
      partAtRetry = PartSize(0);
      server.ClearRequests();
    });
    EXPECT_EQ(recorder.Sequence(), c.sequence);
    for (const auto& e : recorder.Events()) {
      if (e.code != DL_CODE_RETRY) continue;
      // 18 is libcurl's partial file error. The downloader gives it for short ranges without a
      // length too, where libcurl itself reports none.
      EXPECT_EQ(e.value, 18.0);
      EXPECT_EQ(e.text, L"LibCurl");
    }
    EXPECT_EQ(WaitsOf(400), 12u);  // between the first run's thirteen attempts
    EXPECT_EQ(partAtRetry, c.partAtRetry);
    const std::string resumeFrom = std::to_string(c.partAtRetry < 0 ? 0 : c.partAtRetry);
    EXPECT_EQ(GetRanges(), std::vector<std::string>{"bytes=" + resumeFrom + "-4194303"});
    EXPECT_TRUE(ReadFile(target) == body);
  }
}

TEST_F(MTCurlDownloaderTest, RetriedRunSkipsFullRangesAndResumesTheOthers) {
  const std::string body = Bytes(25000001, 21);
  server.AddPackage("two.exe", body);
  devserver::Faults faults;
  faults.closeAfterBytes = 100000;
  faults.faultyRequests = 26;  // both ranges drop on every one of their thirteen attempts
  server.SetFaults("two.exe", faults);
  // Before the retried run: range 0 on disk whole, range 1 with its first 4,000 bytes.
  Run(server.RedirectUrl(), 2, [&] {
    ASSERT_GT(PartSize(0), 0);
    ASSERT_GT(PartSize(1), 0);
    // The files change without the downloader being told, so the sizes must be taken from disk:
    // range 0 is full and needs no request, and range 1 goes on at 12500000 + 4000 = 12504000.
    dir.write(L"package.exe_0", body.substr(0, 12500000));
    dir.write(L"package.exe_1", body.substr(12500000, 4000));
    server.ClearRequests();
  });
  EXPECT_EQ(recorder.Sequence(), "1001 1002 1005 1001 1002 1003");
  EXPECT_EQ(GetRanges(), std::vector<std::string>{"bytes=12504000-25000000"});
  EXPECT_TRUE(ReadFile(target) == body);
}

TEST_F(MTCurlDownloaderTest, NoHttpLibraryNoRequest) {
  server.AddPackage("n.exe", Bytes(3 << 20, 4));
  Settings().m_CurlReady = false;
  Run(server.RedirectUrl());
  EXPECT_EQ(recorder.Sequence(), "1001 1004");
  // Not even the HEAD that resolves the address is sent.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(MTCurlDownloaderTest, DestroyedMidTransfer) {
  server.AddPackage("slow.exe", Bytes(25000001, 5));
  target = dir.file(L"package.exe");
  // Run is not used here because it waits for a run to end, and this one must be cut off before
  // that.
  auto slow = std::make_unique<CMTCurlDownloader>(
      recorder.Callback(), Utils::Utf8ToWide(server.RedirectUrl() + "?rate=400000"), target);
  slow->SetTiming(timing.Timing());
  slow->Start();
  // Waits up to about ten seconds for the first progress, so that the destruction meets a transfer
  // under way.
  for (int i = 0; i < 1000 && recorder.Progress().empty(); ++i) Utils::SleepMs(10);
  ASSERT_FALSE(recorder.Progress().empty());
  slow.reset();  // aborts both ranges and waits for every thread of the run
  const size_t seen = recorder.Events().size();
  // An aborted run reports no end: neither success, failure nor retry follows the progress.
  EXPECT_EQ(recorder.Sequence(), "1001 1002");
  Utils::SleepMs(50);
  EXPECT_EQ(recorder.Events().size(), seen) << "nothing is sent after destruction";
  EXPECT_FALSE(dltest::Exists(target));
}

}  // namespace

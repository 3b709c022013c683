// No download waits for ever: both curl downloaders against the development server's
// redirect chains, stalls, unanswered head requests and a slow but steady connection.
// The stall limit is made small here (a second or two); the redirect limit is the real one.
#include "download/curl_client.h"
#include "download/curl_downloader.h"
#include "download/mt_curl_downloader.h"

#include "devserver/devserver.h"
#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using dltest::Bytes;
using dltest::ReadFile;

enum class Kind { Single, Ranges };

const char* Name(Kind kind) { return kind == Kind::Single ? "one connection" : "ranges"; }

class TransferBounds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  // Runs one downloader of the kind until its run ends; a retry starts it again from
  // inside the callback, as the orchestrator does.
  void Run(Kind kind, const std::string& url, const DownloadTiming::Stall& stall) {
    recorder.Clear();
    timing = {};
    server.ClearRequests();
    target = dir.file(L"package.exe");
    Utils::RemoveFile(target);
    DownloadTiming t = timing.Timing();
    t.stall = stall;
    auto callback = recorder.Callback([this](const dltest::Event& e) {
      if (e.code == DL_CODE_RETRY) downloader->Start();
    });
    if (kind == Kind::Single) {
      auto single = std::make_unique<CCurlDownloader>(callback, Utils::Utf8ToWide(url), target);
      single->SetTiming(t);
      downloader = std::move(single);
    } else {
      auto ranges = std::make_unique<CMTCurlDownloader>(callback, Utils::Utf8ToWide(url), target);
      ranges->SetTiming(t);
      downloader = std::move(ranges);
    }
    downloader->Start();
    // A generous bound: every case here ends in a few seconds, a hanging one never.
    ASSERT_TRUE(recorder.WaitForEnds(1, 60000)) << "the download hangs: " << recorder.Sequence();
    downloader.reset();
  }

  std::vector<devserver::RequestRecord> PackageGets() {
    std::vector<devserver::RequestRecord> gets;
    for (const auto& r : server.Requests())
      if (r.method == "GET" && r.path.rfind("/pkg/", 0) == 0) gets.push_back(r);
    std::sort(gets.begin(), gets.end(), [](const auto& a, const auto& b) { return a.range < b.range; });
    return gets;
  }
  size_t RetryWaits(Kind kind) {
    const auto waits = timing.Waits();
    const uint32_t ms = kind == Kind::Single ? CCurlDownloader::kRetryWaitMs : CMTCurlDownloader::kRetryWaitMs;
    return size_t(std::count(waits.begin(), waits.end(), ms));
  }

  devserver::Server server;
  zvtest::TempDir dir{L"zv-bounds"};
  dltest::Recorder recorder;
  dltest::FastTiming timing;
  std::wstring target;
  std::unique_ptr<CDownloader> downloader;
};

// The redirect service answers with a chain of `hops` extra redirects before the
// package: a chain longer than the limit is what a loop looks like to the client.
TEST_F(TransferBounds, RedirectChainsUpToTheLimitAreFollowed) {
  static_assert(CurlClient::kMaxRedirects == 20, "the rows below sit on both sides of the limit");
  struct Case {
    Kind kind;
    int hops;  // the package is hops + 1 redirects away
    const char* sequence;
    double lastValue;
    size_t retryWaits;
  };
  const Case cases[] = {
      {Kind::Single, 19, "1001 1002 1003", 0.0, 0},
      // Every attempt meets the loop: the budget allows six.
      {Kind::Single, 20, "1001 1004", -998.0, 5},
      {Kind::Ranges, 19, "1001 1002 1003", 0.0, 0},
      {Kind::Ranges, 20, "1001 1004", 0.0, 0},
  };
  const std::string body = Bytes(1 << 20, 11);
  server.AddPackage("hops.exe", body);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.kind)) + ", hops=" + std::to_string(c.hops));
    Run(c.kind, server.RedirectUrl() + "?hops=" + std::to_string(c.hops), DownloadTiming::Stall());
    EXPECT_EQ(recorder.Sequence(), c.sequence);
    EXPECT_EQ(recorder.Events().back().value, c.lastValue);
    EXPECT_EQ(RetryWaits(c.kind), c.retryWaits);
    if (recorder.Events().back().code == DL_CODE_SUCCESS) {
      EXPECT_TRUE(ReadFile(target) == body);
    } else {
      EXPECT_TRUE(PackageGets().empty());
      EXPECT_FALSE(dltest::Exists(target));
    }
  }
}

// Each range's first request stops after 256 KiB and would stay silent for two minutes:
// the attempt fails after the stall time and the next one asks for the rest only.
TEST_F(TransferBounds, StalledTransferFailsItsAttemptAndTheNextResumes) {
  constexpr uint64_t kStallAfter = 256 * 1024;
  struct Case {
    Kind kind;
    size_t size;
    std::vector<std::string> ranges;  // of the package GETs, sorted
  };
  const Case cases[] = {
      {Kind::Single, 2 << 20, {"", "bytes=262144-"}},
      {Kind::Ranges, 20 << 20,
       {"bytes=0-10485759", "bytes=10485760-20971519", "bytes=10747904-20971519", "bytes=262144-10485759"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.kind));
    const std::string name = "stall" + std::to_string(++index) + ".exe";
    const std::string body = Bytes(c.size, 20 + index);
    server.AddPackage(name, body);
    server.SelectPackage(name);
    devserver::Faults faults;
    faults.stallAfterBytes = kStallAfter;
    faults.stallMs = 120000;
    faults.faultyRequests = int(c.ranges.size() / 2);  // the first request of each range
    server.SetFaults(name, faults);
    Run(c.kind, server.RedirectUrl(), {1024, 1});

    EXPECT_EQ(recorder.Events().back().code, DL_CODE_SUCCESS) << recorder.Sequence();
    EXPECT_TRUE(ReadFile(target) == body);
    const auto gets = PackageGets();
    std::vector<std::string> ranges;
    for (const auto& get : gets) ranges.push_back(get.range);
    EXPECT_EQ(ranges, c.ranges);
    // The part files kept what the stalled requests brought: no byte was sent twice.
    uint64_t sent = 0;
    for (const auto& get : gets) sent += get.bytesSent;
    EXPECT_EQ(sent, c.size);
    EXPECT_EQ(RetryWaits(c.kind), c.ranges.size() / 2);
  }
}

// Four times the stall limit's speed, steadily, for about six seconds: never a stall,
// although the whole transfer takes longer than the stall time many times over.
TEST_F(TransferBounds, SlowSteadyServerIsNotCutOff) {
  constexpr long kLimitBytesPerSecond = 64 * 1024;
  const std::string body = Bytes(1572864, 30);
  server.AddPackage("steady.exe", body);
  for (Kind kind : {Kind::Single, Kind::Ranges}) {
    SCOPED_TRACE(Name(kind));
    Run(kind, server.RedirectUrl() + "?rate=" + std::to_string(4 * kLimitBytesPerSecond), {kLimitBytesPerSecond, 2});
    EXPECT_EQ(recorder.Events().back().code, DL_CODE_SUCCESS) << recorder.Sequence();
    EXPECT_TRUE(ReadFile(target) == body);
    EXPECT_EQ(PackageGets().size(), 1u);
    EXPECT_EQ(RetryWaits(kind), 0u);
  }
}

// A server that takes the head request and never answers it.
TEST_F(TransferBounds, UnansweredHeadRequestEndsTheDownload) {
  struct Case {
    Kind kind;
    double lastValue;
    size_t retryWaits;
  };
  const Case cases[] = {
      {Kind::Single, -998.0, 5},  // six attempts, each cut off after the stall time
      {Kind::Ranges, 0.0, 0},     // the address cannot be resolved: the run fails at once
  };
  server.AddPackage("mute.exe", Bytes(1 << 20, 40));
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.kind));
    Run(c.kind, server.RedirectUrl() + "?head_delay_ms=120000", {1024, 1});
    EXPECT_EQ(recorder.Sequence(), "1001 1004");
    EXPECT_EQ(recorder.Events().back().value, c.lastValue);
    EXPECT_EQ(RetryWaits(c.kind), c.retryWaits);
    EXPECT_TRUE(PackageGets().empty());
  }
}

}  // namespace

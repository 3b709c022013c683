// What the curl downloaders take from the wire, against the development server on
// loopback: a size the disk cannot hold is refused before a byte is written, a 206 of
// another range than the one asked for is refused like a server that ignores ranges,
// and every package request asks for the bytes as they are (no compression).
#include "download/curl_client.h"
#include "download/curl_downloader.h"
#include "download/mt_curl_downloader.h"
#include "download/wire_checks.h"

#include "devserver/devserver.h"
#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using dltest::ReadFile;

TEST(WireChecks, ContentRangeMustBeTheRangeAskedFor) {
  struct Case {
    const char* value;
    bool matches;
  };
  // Asked: bytes 1000-1999 of a file of 5000.
  const Case cases[] = {
      {"bytes 1000-1999/5000", true},
      {"bytes 1000-1999/*", true},
      {"  bytes 1000 - 1999 / 5000\r\n", true},
      {"bytes 0-1999/5000", false},     // starts elsewhere
      {"bytes 1000-1998/5000", false},  // ends elsewhere
      {"bytes 1000-1999/5001", false},  // another file
      {"bytes 1000-1999", false},
      {"bytes=1000-1999/5000", false},
      {"items 1000-1999/5000", false},
      {"bytes 1000-1999/5000x", false},
      {"bytes 0001000-1999/5000", true},
      {"bytes 99999999999999999999-1999/5000", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ContentRangeIs(c.value, 1000, 1999, 5000), c.matches);
  }
}

TEST(WireChecks, BytesNeededCountRemainderAndJoin) {
  EXPECT_EQ(BytesNeeded(1000, 0, 0), 1000u);
  EXPECT_EQ(BytesNeeded(1000, 400, 0), 600u);
  EXPECT_EQ(BytesNeeded(1000, 400, 500), 1100u);
  EXPECT_EQ(BytesNeeded(1000, 5000, 0), 0u);
  EXPECT_EQ(BytesNeeded(-1, 0, 0), 0u);
  EXPECT_EQ(BytesNeeded(int64_t(1) << 50, -3, -3), uint64_t(1) << 50);
}

enum class Kind { Single, Multi };

const char* KindName(Kind kind) { return kind == Kind::Single ? "single connection" : "two connections"; }

class WireTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  // Runs one download to its end, starting it again on DL_CODE_RETRY as the orchestrator
  // does.
  void Run(Kind kind, const std::string& url) {
    recorder.Clear();
    server.ClearRequests();
    target = dir.file(L"package.exe");
    auto callback = recorder.Callback([this](const dltest::Event& e) {
      if (e.code == DL_CODE_RETRY) downloader->Start();
    });
    if (kind == Kind::Single) {
      auto d = std::make_unique<CCurlDownloader>(callback, Utils::Utf8ToWide(url), target);
      d->SetTiming(timing.Timing());
      downloader = std::move(d);
    } else {
      auto d = std::make_unique<CMTCurlDownloader>(callback, Utils::Utf8ToWide(url), target);
      d->SetTiming(timing.Timing());
      downloader = std::move(d);
    }
    ASSERT_TRUE(downloader->Start());
    for (size_t ends = 1;; ++ends) {
      ASSERT_TRUE(recorder.WaitForEnds(ends, 120000));
      if (recorder.EndCode(ends) != DL_CODE_RETRY) break;
    }
  }

  size_t PartBytes() const {
    size_t bytes = 0;
    for (const wchar_t* suffix : {L".part", L"_0", L"_1"})
      if (dltest::Exists(target + suffix)) bytes += ReadFile(target + suffix).size();
    return bytes;
  }

  devserver::Server server;
  zvtest::TempDir dir{L"wire"};
  dltest::Recorder recorder;
  dltest::FastTiming timing;
  std::wstring target;
  std::unique_ptr<CDownloader> downloader;
};

TEST_F(WireTest, ASizeNoDiskHoldsIsRefusedBeforeAByteIsWritten) {
  server.AddPackage("setup.exe", dltest::Bytes(3 << 20));
  for (Kind kind : {Kind::Single, Kind::Multi}) {
    SCOPED_TRACE(KindName(kind));
    // A petabyte: more than any disk these tests run on has free.
    Run(kind, server.RedirectUrl() + "?head_length=" + std::to_string(uint64_t(1) << 50));
    const auto events = recorder.Events();
    EXPECT_EQ(events.back().code, DL_CODE_FAIL) << recorder.Sequence();
    EXPECT_EQ(events.back().value, double(CurlClient::kNoRoom));
    // One refusal, no retry: the disk does not grow by asking again.
    size_t ends = 0;
    for (const auto& e : events) ends += e.code == DL_CODE_RETRY || e.code == DL_CODE_FAIL;
    EXPECT_EQ(ends, 1u) << recorder.Sequence();
    EXPECT_EQ(server.CountRequests("GET", "/pkg/"), 0u) << "no transfer of the package starts";
    EXPECT_FALSE(dltest::Exists(target));
    EXPECT_EQ(PartBytes(), 0u);
    downloader.reset();
  }
}

TEST_F(WireTest, ARangeAnsweredWithAnotherRangeIsRefused) {
  // 25 MB: two ranges. Without a digest in the address only the range check stands
  // between the shifted bytes and the target.
  const std::string body = dltest::Bytes(25000001);
  server.AddPackage("setup.exe", body);
  zvtest::LogCapture log;
  Run(Kind::Multi, server.BaseUrl() + "/pkg/nodigest/setup.exe?range_shift=1000");
  const auto events = recorder.Events();
  EXPECT_EQ(events.back().code, DL_CODE_FAIL) << recorder.Sequence();
  EXPECT_EQ(events.back().value, double(CURLE_WRITE_ERROR));
  EXPECT_FALSE(dltest::Exists(target)) << "shifted bytes became the package";
  EXPECT_TRUE(log.contains(L"with \"bytes 12499000-25000000/25000001\": refused"));
  downloader.reset();

  // The same server answering the range it was asked for delivers the package whole.
  Run(Kind::Multi, server.BaseUrl() + "/pkg/nodigest/setup.exe");
  EXPECT_EQ(recorder.Events().back().code, DL_CODE_SUCCESS) << recorder.Sequence();
  EXPECT_TRUE(ReadFile(target) == body);
}

TEST_F(WireTest, EveryPackageRequestAsksForTheIdentityEncoding) {
  const std::string body = dltest::Bytes(21 << 20);
  server.AddPackage("setup.exe", body);
  for (Kind kind : {Kind::Single, Kind::Multi}) {
    SCOPED_TRACE(KindName(kind));
    Run(kind, server.RedirectUrl());
    EXPECT_EQ(recorder.Events().back().code, DL_CODE_SUCCESS) << recorder.Sequence();
    size_t gets = 0;
    for (const auto& request : server.Requests()) {
      if (request.method != "GET" || request.path.compare(0, 5, "/pkg/") != 0) continue;
      ++gets;
      const auto it = request.headers.find("Accept-Encoding");
      ASSERT_NE(it, request.headers.end()) << "a request without Accept-Encoding takes any encoding";
      EXPECT_EQ(it->second, "identity");
    }
    EXPECT_EQ(gets, kind == Kind::Single ? 1u : 2u);
    downloader.reset();
  }
}

}  // namespace

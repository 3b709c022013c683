#include "download/curl_client.h"

#include "devserver/devserver.h"
#include "download_test_support.h"
#include "test_support.h"
#include "base/text.h"

#include <gtest/gtest.h>

namespace {

using dltest::Bytes;
using dltest::ReadFile;

// Collects the percentages handed on. Fn is static so that it can be passed as a plain function
// pointer, and the owner pointer leads it back to its Sink.
struct Sink {
  std::vector<double> percents;
  static void Fn(void* owner, double speed, double reserved, double percent) {
    static_cast<Sink*>(owner)->percents.push_back(percent);
  }
};

TEST(CurlClientProgress, PercentFormulasAndThrottle) {
  struct Case {
    const char* name;
    double total;
    int64_t resume;
    curl_off_t dltotal, dlnow;
    bool sameSecond;
    double expected;  // < 0: nothing handed on
  };
  // In the first row 5000 resumed and 1000 new bytes make 6000 of 2097152, about 0.29 percent. In
  // the second, 524288 of 1048576 gives 50.
  const Case cases[] = {
      {"known size counts the resumed bytes", 2097152.0, 5000, 2092152, 1000, false, 6000.0 / 2097152.0 * 100},
      {"exactly 1 MiB uses the transfer's own total", 1048576.0, 0, 1048576, 524288, false, 50.0},
      {"small size, nothing received yet", 1048576.0, 0, 1048576, 0, false, -1},
      {"small size, total unknown", -1.0, 0, 0, 4096, false, -1},
      {"a percent of exactly 0 is not handed on", 2097152.0, 0, 2097152, 0, false, -1},
      {"at most once per calendar second", 2097152.0, 0, 2097152, 1000, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sink sink;
    CurlClient client(L"http://127.0.0.1:1/x", L"unused", &sink, &Sink::Fn);
    client.m_TotalLength = c.total;
    client.m_ResumeOffset = c.resume;
    // A fixed clock makes the once-a-second rule independent of the real time at which the test
    // runs.
    client.m_Timing.now = [] { return int64_t(5000); };
    // The last report is put in the clock's current second. That row has 1000 bytes received, so
    // its percent is above 0 and only the throttle can hold it back.
    if (c.sameSecond) client.m_LastProgressTime = 5000;
    // libcurl goes on with the transfer when this callback returns 0, so a report that is held
    // back must not stop it.
    EXPECT_EQ(CurlClient::ProgressCallback(&client, c.dltotal, c.dlnow, 0, 0), 0);
    if (c.expected < 0) {
      EXPECT_TRUE(sink.percents.empty());
    } else {
      ASSERT_EQ(sink.percents.size(), 1u);
      EXPECT_DOUBLE_EQ(sink.percents[0], c.expected);
      EXPECT_EQ(client.m_LastProgressTime, 5000);
    }
  }
  Sink sink;
  CurlClient client(L"http://127.0.0.1:1/x", L"unused", &sink, &Sink::Fn);
  client.m_Cancel = true;
  // A nonzero return makes libcurl abort the transfer, which is how the cancel flag takes effect
  // while one is running.
  EXPECT_EQ(CurlClient::ProgressCallback(&client, 100, 50, 0, 0), 1);
}

TEST(CurlClient, RequestAddressEncoding) {
  // The two Chinese characters become three UTF-8 bytes each, and the rest of the address stays as
  // it is.
  EXPECT_EQ(CurlClient::RequestAddress(L"http://h/安装.exe"), "http://h/\xE5\xAE\x89\xE8\xA3\x85.exe");
  // A file address is expected in the ANSI encoding instead, with its blank left unescaped.
  EXPECT_EQ(CurlClient::RequestAddress(L"file:///C:/a b.exe"), Utils::WideToAnsi(L"file:///C:/a b.exe"));
}

class CurlClientServer : public ::testing::Test {
 protected:
  // A fatal assertion here keeps the test body from running without a server.
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  std::wstring Url(const std::string& name, const std::string& query = "") {
    return Utils::Utf8ToWide(server.PackageUrl(name) + (query.empty() ? "" : "?" + query));
  }
  // Leaves out requests with other methods, so that a test can count the body transfers alone.
  std::vector<devserver::RequestRecord> Gets() {
    std::vector<devserver::RequestRecord> gets;
    for (auto& r : server.Requests())
      if (r.method == "GET") gets.push_back(r);
    return gets;
  }
  devserver::Server server;
  zvtest::TempDir dir{L"zv-curlclient"};
};

TEST_F(CurlClientServer, StartResolvesResumesAndReplacesTheTarget) {
  struct Case {
    const char* name;
    size_t size;
    std::string query;
    size_t partBytes;  // correct bytes already in the part file
    bool emptyPart;
    // The part file's resume record: none, one of this download, one of another package.
    enum { kNoRecord, kThisDownload, kOtherPackage } record;
    int result;
    const char* range;  // of the GET; nullptr: no GET at all
  };
  const Case cases[] = {
      {"fresh 2 MiB", 2 << 20, "", 0, false, Case::kNoRecord, 0, ""},
      {"exactly 1 MiB is accepted", 1 << 20, "", 0, false, Case::kNoRecord, 0, ""},
      {"part file of 5000 bytes with its record resumes", 2 << 20, "", 5000, false, Case::kThisDownload, 0,
       "bytes=5000-"},
      {"part file without a record starts over", 2 << 20, "", 5000, false, Case::kNoRecord, 0, ""},
      {"part file of another package starts over", 2 << 20, "", 5000, false, Case::kOtherPackage, 0, ""},
      {"empty part file sets no resume offset", 2 << 20, "", 0, true, Case::kThisDownload, 0, ""},
      {"one byte short of 1 MiB", (1 << 20) - 1, "", 0, false, Case::kNoRecord, CurlClient::kSizeUnknown, nullptr},
      {"no content length", 2 << 20, "framing=close", 0, false, Case::kNoRecord, CurlClient::kSizeUnknown, nullptr},
      {"server error", 2 << 20, "status=500", 0, false, Case::kNoRecord, CurlClient::kSizeUnknown, nullptr},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "p" + std::to_string(index++) + ".exe";
    const std::string body = Bytes(c.size, index);
    server.AddPackage(name, body);
    server.ClearRequests();
    const std::wstring target = dir.file(Utils::Utf8ToWide(name));
    dir.write(Utils::Utf8ToWide(name), "old target");
    if (c.partBytes || c.emptyPart) dir.write(Utils::Utf8ToWide(name + ".part"), body.substr(0, c.partBytes));
    if (c.record != Case::kNoRecord) {
      ResumeRecord record;
      record.url = Utils::WideToUtf8(Url(name, c.query));
      record.size = int64_t(c.size);
      record.digest = server.PackageMd5(name);
      record.etag = server.PackageEtag(name);
      record.lastModified = server.PackageLastModified(name);
      if (c.record == Case::kOtherPackage) record.etag = "\"another package\"";
      ASSERT_TRUE(WriteResumeRecord(target + L".part.resume", record));
    }

    CurlClient client(Url(name, c.query), target, nullptr, nullptr);
    EXPECT_EQ(client.Start(), c.result);
    const auto gets = Gets();
    if (c.range) {
      ASSERT_EQ(gets.size(), 1u);
      EXPECT_EQ(gets[0].range, c.range);
      auto header = [&](const char* key) {
        auto it = gets[0].headers.find(key);
        return it == gets[0].headers.end() ? std::string() : it->second;
      };
      EXPECT_EQ(header("Connection"), "keep-alive");
      EXPECT_EQ(header("Accept-Encoding"), "identity");
      // A resume names the version its bytes are of; a fresh transfer has no condition.
      EXPECT_EQ(header("If-Range"), *c.range ? server.PackageEtag(name) : "");
      EXPECT_TRUE(ReadFile(target) == body);
      EXPECT_FALSE(dltest::Exists(client.GetPartPath(true)));
      EXPECT_FALSE(dltest::Exists(target + L".part.resume")) << "the record goes with the part file";
    } else {
      EXPECT_TRUE(gets.empty());
      EXPECT_EQ(ReadFile(target), "old target");
    }
  }
}

// Lets the first transfer break off, then calls Start again on the same client, which must
// continue from the kept bytes and the address it already resolved.
TEST_F(CurlClientServer, FailedAttemptKeepsPartFileAndResolution) {
  const std::string body = Bytes(2 << 20, 7);
  server.AddPackage("drop.exe", body);
  devserver::Faults faults;
  faults.closeAfterBytes = 300000;
  // With one request set to fail, the second attempt can run to the end.
  faults.faultyRequests = 1;
  server.SetFaults("drop.exe", faults);
  dir.write(L"drop.exe", "old target");
  const std::wstring target = dir.file(L"drop.exe");
  {
    CurlClient client(Utils::Utf8ToWide(server.RedirectUrl()), target, nullptr, nullptr);
    EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
    EXPECT_EQ(ReadFile(target), "old target");
    EXPECT_EQ(ReadFile(client.GetPartPath(true)), body.substr(0, 300000));
    // The client was given the redirecting address, so this shows that it stored the one it was
    // led to.
    EXPECT_EQ(client.m_RealUrl, server.PackageUrl("drop.exe"));
    EXPECT_EQ(client.m_TotalLength, double(body.size()));

    server.ClearRequests();
    EXPECT_EQ(client.Start(), 0);
    EXPECT_TRUE(ReadFile(target) == body);
    const auto requests = server.Requests();
    // Requests of every method are counted here, so another resolving request would make it two.
    ASSERT_EQ(requests.size(), 1u) << "resolution is not repeated";
    // Bytes 0 to 299999 are on disk, so the next one needed is at offset 300000.
    EXPECT_EQ(requests[0].range, "bytes=300000-");

    // A part file left behind goes with the client.
    dir.write(L"drop.exe.part", "leftover");
  }
  // The client's scope has ended, so its destructor has already run.
  EXPECT_FALSE(dltest::Exists(target + L".part"));
}

TEST_F(CurlClientServer, BodyEndingBeforeTheKnownSizeIsPartial) {
  const std::string body = Bytes(2 << 20, 11);
  server.AddPackage("short.exe", body);
  dir.write(L"short.exe", "old target");
  const std::wstring target = dir.file(L"short.exe");
  CurlClient client(Url("short.exe"), target, nullptr, nullptr);
  // Resolved earlier; this transfer's body has no length and the connection closes early.
  client.m_RealUrl = server.PackageUrl("short.exe") + "?framing=close&close_after=300000";
  client.m_TotalLength = double(body.size());
  // Without a length, libcurl can take the closed connection for a normal end. The shortfall shows
  // only against the known total: 300000 of 2097152 bytes.
  EXPECT_EQ(client.Start(), CURLE_PARTIAL_FILE);
  EXPECT_EQ(ReadFile(target), "old target");
  EXPECT_TRUE(ReadFile(client.GetPartPath(true)) == body.substr(0, 300000));

  // The plain address serves the full body, and the total set above stays in place for the second
  // Start.
  client.m_RealUrl = server.PackageUrl("short.exe");
  server.ClearRequests();
  EXPECT_EQ(client.Start(), 0);
  ASSERT_EQ(Gets().size(), 1u);
  EXPECT_EQ(Gets()[0].range, "bytes=300000-");
  EXPECT_TRUE(ReadFile(target) == body);
}

TEST_F(CurlClientServer, FileAddress) {
  // Three bytes above 1 MiB, so the size passes the minimum and is not a round number.
  const std::string body = Bytes((1 << 20) + 3, 9);
  dir.write(L"source.bin", body);
  std::wstring path = dir.file(L"source.bin");
  for (wchar_t& ch : path)
    if (ch == L'\\') ch = L'/';
  const std::wstring url = path[0] == L'/' ? L"file://" + path : L"file:///" + path;
  CurlClient client(url, dir.file(L"copy.bin"), nullptr, nullptr);
  EXPECT_EQ(client.Start(), 0);
  EXPECT_TRUE(ReadFile(dir.file(L"copy.bin")) == body);
}

}  // namespace

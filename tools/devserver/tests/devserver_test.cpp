/*
 * Tests the loopback server from the client's side, with real HTTP requests whose status, headers
 * and body are compared, and often with the server's own request log as a second witness. The
 * fixture gives each of its tests a running server with one package of 300000 bytes. Faults are
 * set both ways, stored with SetFaults and as query parameters, while the server runs. Checks of
 * logged byte counts first wait for complete requests, because the client can have its answer
 * before the record is final. The digest and shutdown tests do without the fixture.
 */
#include "devserver/devserver.h"
#include "test_support.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Byte i is (i * 7 + i / 251) mod 256. The first term alone repeats every 256 bytes; the second
// grows slowly and breaks that, so data shifted by 256 bytes differs everywhere: byte 0 is 0, byte
// 256 is 1792 + 1 = 1793, which gives 1. The whole pattern repeats after 251 * 256 = 64256 bytes.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// gtest builds a new fixture for each test, so the log starts empty, no faults are set and
// pkg.exe, added first, is the selected package. Members are destroyed in reverse order, so the
// client goes before the server.
class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.AddPackage("pkg.exe", body);
    // Without an argument the system picks a free port, so parallel test runs do not collide. A
    // failure here keeps the test body from running.
    ASSERT_TRUE(server.Start());
    client = std::make_unique<httplib::Client>("127.0.0.1", server.Port());
    // Ten seconds bound a read that gets no data, far above the longest pause this client is made
    // to wait for, 300 ms.
    client->set_read_timeout(10, 0);
  }
  // Cuts the base address off the front, as the client wants a path. The url must begin with this
  // server's BaseUrl(), which is not checked.
  std::string Path(const std::string& url) { return url.substr(server.BaseUrl().size()); }
  // The query is given without its "?", which is added here only when there is one.
  std::string PkgPath(const std::string& query = "") {
    return Path(server.PackageUrl("pkg.exe")) + (query.empty() ? "" : "?" + query);
  }

  const std::string body = Pattern(300000);
  devserver::Server server;
  std::unique_ptr<httplib::Client> client;
};

// MD5 works on blocks of 64 bytes and appends a marker byte and an 8-byte length. The 80 digits
// need two blocks for their data alone; 56 bytes fit one, but 56 + 1 + 8 = 65 do not, so the
// padding runs into a second.
TEST(Md5Hex, KnownDigests) {
  struct Case {
    std::string input;
    const char* md5;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},  // padding spills a block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(devserver::Md5Hex(c.input), c.md5);
  }
}

TEST_F(DevServerTest, RedirectPointsAtTheSelectedPackageOnBothRoutes) {
  // A later package does not take over the selection, so the redirects in the loop must still name
  // pkg.exe.
  server.AddPackage("other.exe", "other");
  for (bool xp : {false, true}) {
    for (const char* method : {"HEAD", "GET"}) {
      SCOPED_TRACE(std::string(method) + (xp ? " xp" : ""));
      // This client does not follow redirects, so the 302 itself can be examined.
      auto res = std::string(method) == "HEAD" ? client->Head(Path(server.RedirectUrl(xp)).c_str())
                                               : client->Get(Path(server.RedirectUrl(xp)).c_str());
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 302);
      EXPECT_EQ(res->get_header_value("Location"), server.PackageUrl("pkg.exe"));
    }
  }
  EXPECT_EQ(server.PackageUrl("pkg.exe"),
            server.BaseUrl() + "/pkg/" + devserver::Md5Hex(body) + "/pkg.exe");
  EXPECT_NE(server.RedirectUrl(true).find("/download_silent_xp/1.0/installer/123456"), std::string::npos);

  ASSERT_TRUE(server.SelectPackage("other.exe"));
  // A failed selection leaves the earlier one in place: the redirect below still names other.exe.
  EXPECT_FALSE(server.SelectPackage("missing.exe"));
  auto res = client->Get(Path(server.RedirectUrl()).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Location"), server.PackageUrl("other.exe"));
}

TEST_F(DevServerTest, RedirectFaults) {
  const std::string redirect = Path(server.RedirectUrl());

  auto wrong = client->Get((redirect + "?wrong_digest=1&close_after=5").c_str());
  ASSERT_TRUE(wrong);
  const std::string location = wrong->get_header_value("Location");
  const std::string prefix = server.BaseUrl() + "/pkg/";
  ASSERT_EQ(location.compare(0, prefix.size(), prefix), 0) << location;
  // An MD5 has 32 hexadecimal digits, so the digest is the 32 characters after the prefix and the
  // rest starts with the slash before the name.
  const std::string digest = location.substr(prefix.size(), 32);
  EXPECT_NE(digest, server.PackageMd5("pkg.exe"));
  // Other parameters travel on to the package; the redirect's own do not.
  EXPECT_EQ(location.substr(prefix.size() + 32), "/pkg.exe?close_after=5");

  auto failing = client->Get((redirect + "?redirect_status=503").c_str());
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->status, 503);

  // A chain of hops, followed by the client, ends at the package.
  httplib::Client follower("127.0.0.1", server.Port());
  follower.set_follow_location(true);
  // Drops the requests made above, so that the counts below cover the chain alone.
  server.ClearRequests();
  // Three extra redirects go through /redirect itself, so the client asks there 3 + 1 = 4 times
  // before its one request for the package.
  auto chained = follower.Get((redirect + "?hops=3").c_str());
  ASSERT_TRUE(chained);
  EXPECT_EQ(chained->status, 200);
  EXPECT_EQ(chained->body, body);
  EXPECT_EQ(server.CountRequests("GET", "/redirect/"), 4u);
  EXPECT_EQ(server.CountRequests("GET", "/pkg/"), 1u);

  // The same through the package's faults.
  devserver::Faults faults;
  // Two hops make three requests to /redirect; the package is the fourth, at index 3.
  faults.redirectHops = 2;
  faults.wrongDigest = true;
  server.SetFaults("pkg.exe", faults);
  server.ClearRequests();
  chained = follower.Get(redirect.c_str());
  ASSERT_TRUE(chained);
  // The body arrives in spite of the wrong digest in the address, because the server finds
  // packages by name alone.
  EXPECT_EQ(chained->body, body);
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 4u);
  // Also requires the wrong digest to be the same each time, whether asked for by query or by the
  // package's faults.
  EXPECT_EQ(log[3].path, "/pkg/" + digest + "/pkg.exe");
}

TEST_F(DevServerTest, HeadPlainAndRangedGets) {
  auto head = client->Head(PkgPath().c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(body.size()));
  EXPECT_TRUE(head->body.empty());

  auto whole = client->Get(PkgPath().c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, body);

  const size_t n = body.size();
  // offset and length give the part of body expected back. "-100" asks for the last 100 bytes,
  // from 300000 - 100 = 299900. An end past the file is cut to the last index, 299999, which
  // leaves 10 bytes from 299990. A start of 300000 is already one past that index, hence 416 and
  // an empty body.
  struct Case {
    std::string range;
    int status;
    size_t offset, length;
    std::string contentRange;
  } cases[] = {
      {"bytes=0-9", 206, 0, 10, "bytes 0-9/300000"},
      {"bytes=5000-", 206, 5000, n - 5000, "bytes 5000-299999/300000"},
      {"bytes=-100", 206, n - 100, 100, "bytes 299900-299999/300000"},
      {"bytes=299990-400000", 206, 299990, 10, "bytes 299990-299999/300000"},
      {"bytes=300000-", 416, 0, 0, "bytes */300000"},
      {"bytes=0-1,5-6", 200, 0, n, ""},  // several ranges: the whole body
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    auto res = client->Get(PkgPath().c_str(), {{"Range", c.range}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // A header that is absent reads as "", which is what the case with several ranges expects.
    EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange);
    EXPECT_EQ(res->body, body.substr(c.offset, c.length));
  }

  auto ignored = client->Get(PkgPath("ignore_range=1").c_str(), {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->status, 200);
  EXPECT_EQ(ignored->body, body);

  // The unknown name causes the 404, not the short digest, which nobody checks.
  auto missing = client->Get("/pkg/0123/missing.exe");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// Every answer names the package's version; a range with If-Range is served only for
// the current one, and a replaced package is a new version by both validators.
TEST_F(DevServerTest, ValidatorsAndIfRange) {
  const std::string etag = server.PackageEtag("pkg.exe");
  const std::string date = server.PackageLastModified("pkg.exe");
  EXPECT_EQ(etag, "\"" + server.PackageMd5("pkg.exe") + "\"");
  EXPECT_EQ(date.size(), 29u) << date;  // "Tue, 22 Dec 2026 11:09:53 GMT"
  EXPECT_EQ(date.substr(date.size() - 4), " GMT");
  auto head = client->Head(PkgPath().c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get_header_value("ETag"), etag);
  EXPECT_EQ(head->get_header_value("Last-Modified"), date);

  struct Case {
    const char* name;
    std::string query;
    std::string ifRange;  // empty: no If-Range
    int status;
    const char* etagSent;  // "" when the answer has none
    bool dateSent;
  };
  const Case cases[] = {
      {"no condition", "", "", 206, "yes", true},
      {"the current ETag", "", etag, 206, "yes", true},
      {"the current date", "", date, 206, "yes", true},
      {"another ETag", "", "\"0000\"", 200, "yes", true},
      {"a weak ETag never matches", "", "W/" + etag, 200, "yes", true},
      {"another date", "", "Thu, 01 Jan 1970 00:00:00 GMT", 200, "yes", true},
      {"ETag only: a date cannot match", "validators=etag", date, 200, "yes", false},
      {"ETag only: the ETag", "validators=etag", etag, 206, "yes", false},
      {"date only: an ETag cannot match", "validators=last_modified", etag, 200, "", true},
      {"date only: the date", "validators=last_modified", date, 206, "", true},
      {"no validators", "validators=none", etag, 200, "", false},
      {"a server without If-Range", "ignore_if_range=1", "\"0000\"", 206, "yes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case asks for the bytes from 1000 on. A condition that holds gives 206 and the rest;
    // one that fails gives 200 and the whole body, so a client never joins parts of two versions.
    httplib::Headers headers{{"Range", "bytes=1000-"}};
    if (!c.ifRange.empty()) headers.emplace("If-Range", c.ifRange);
    auto res = client->Get(PkgPath(c.query).c_str(), headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.status == 206 ? body.substr(1000) : body);
    // A non-empty etagSent only says that a tag is expected; the value compared is the real one.
    // An empty one demands that the header is absent.
    EXPECT_EQ(res->get_header_value("ETag"), *c.etagSent ? etag : "");
    EXPECT_EQ(res->get_header_value("Last-Modified"), c.dateSent ? date : "");
  }

  // One byte longer, so the digest changes as well. HTTP dates count whole seconds and this
  // replacement usually falls within the same one, so the date differs only because the server
  // moves it on.
  server.AddPackage("pkg.exe", Pattern(300001));
  EXPECT_NE(server.PackageEtag("pkg.exe"), etag);
  EXPECT_NE(server.PackageLastModified("pkg.exe"), date) << "a replacement is dated later, even within a second";
  // The old date must fail as a condition, or a client would append new bytes to an old beginning.
  auto stale = client->Get(PkgPath().c_str(), {{"Range", "bytes=1000-"}, {"If-Range", date}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 200);
  EXPECT_EQ(stale->body.size(), 300001u);
}

TEST_F(DevServerTest, FileFromDiskIsStreamed) {
  zvtest::TempDir dir(L"devsrv");
  const std::string bytes = Pattern(200001);
  dir.write(L"disk.bin", bytes);
  ASSERT_TRUE(server.AddPackageFile(dir.file(L"disk.bin"), "disk.bin"));
  EXPECT_FALSE(server.AddPackageFile(dir.file(L"absent.bin"), "absent.bin"));
  EXPECT_EQ(server.PackageMd5("disk.bin"), devserver::Md5Hex(bytes));
  EXPECT_EQ(server.PackageSize("disk.bin"), bytes.size());

  const std::string path = Path(server.PackageUrl("disk.bin"));
  auto whole = client->Get(path.c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, bytes);
  // The range starts inside the file and is open-ended: 200001 - 100000 = 100001 bytes remain.
  auto tail = client->Get(path.c_str(), {{"Range", "bytes=100000-"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 206);
  EXPECT_EQ(tail->body, bytes.substr(100000));
}

TEST_F(DevServerTest, CloseAfterBytesForTheFirstRequestsThenHealthy) {
  devserver::Faults faults;
  // The answer announces 300000 bytes and breaks off after 1000, which the client reports as a
  // failed request.
  faults.closeAfterBytes = 1000;
  faults.faultyRequests = 2;
  server.SetFaults("pkg.exe", faults);

  // A HEAD has no body: it neither breaks nor uses up a faulty request.
  auto head = client->Head(PkgPath().c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(client->Get(PkgPath().c_str()));
  }
  // Goes on at byte 1000 as a resuming client would. It is the third GET, so the two faulty
  // requests are used up.
  auto healthy = client->Get(PkgPath().c_str(), {{"Range", "bytes=1000-"}});
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->body, body.substr(1000));

  // One HEAD, two broken GETs and the resumed one make four. The client can notice a break before
  // the server has completed the record, hence the wait.
  ASSERT_TRUE(server.WaitForCompleteRequests(4, 5000));
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].bytesSent, 1000u);
  EXPECT_EQ(log[2].bytesSent, 1000u);
  EXPECT_EQ(log[3].bytesSent, body.size() - 1000);
  EXPECT_EQ(log[3].status, 206);
  // 1000 + 1000 + 299000 = 301000 bytes; the HEAD adds none.
  EXPECT_EQ(server.BytesSent("/pkg/"), body.size() + 1000);

  // By query the fault applies to every request.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(client->Get(PkgPath("close_after=10").c_str()));
}

TEST_F(DevServerTest, StatusFaults) {
  devserver::Faults faults;
  faults.status = 500;
  faults.faultyRequests = 2;
  server.SetFaults("pkg.exe", faults);
  // HEAD and GET both count for a status fault.
  auto head = client->Head(PkgPath().c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 500);
  auto get = client->Get(PkgPath().c_str());
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 500);
  get = client->Get(PkgPath().c_str());
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);

  auto notFound = client->Get(PkgPath("status=404").c_str());
  ASSERT_TRUE(notFound);
  EXPECT_EQ(notFound->status, 404);
}

TEST_F(DevServerTest, StallThenGoOnOrClose) {
  const auto start = Clock::now();
  // The stall only delays the body, which must still arrive whole. Only a lower bound is checked,
  // as a busy machine may take longer.
  auto stalled = client->Get(PkgPath("stall_after=100&stall_ms=300").c_str());
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->body, body);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));

  // Here the connection ends after the stall with 100 of the 300000 announced bytes sent, so the
  // request fails.
  EXPECT_FALSE(client->Get(PkgPath("stall_after=100&stall_ms=50&stall_close=1").c_str()));
  ASSERT_TRUE(server.WaitForCompleteRequests(2, 5000));
  EXPECT_EQ(server.Requests()[1].bytesSent, 100u);
}

TEST_F(DevServerTest, BodiesWithoutContentLength) {
  struct Case {
    const char* query;
    const char* transferEncoding;
  } cases[] = {{"framing=close", ""}, {"framing=chunked", "chunked"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    httplib::Client fresh("127.0.0.1", server.Port());
    auto res = fresh.Get(PkgPath(c.query).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // Without a length the body ends with the closed connection in the first case and with the
    // final empty chunk in the second; the client must put together the same bytes either way.
    EXPECT_FALSE(res->has_header("Content-Length"));
    EXPECT_EQ(res->get_header_value("Transfer-Encoding"), c.transferEncoding);
    EXPECT_EQ(res->body, body);
    auto head = fresh.Head(PkgPath(c.query).c_str());
    ASSERT_TRUE(head);
    // A HEAD must describe the GET it stands for, so it names no length either.
    EXPECT_FALSE(head->has_header("Content-Length"));
  }

  // range_framing: only the range answer goes without a length.
  httplib::Client fresh("127.0.0.1", server.Port());
  const std::string path = PkgPath("range_framing=close");
  auto head = fresh.Head(path.c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get_header_value("Content-Length"), "300000");
  auto whole = fresh.Get(path.c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->get_header_value("Content-Length"), "300000");
  EXPECT_EQ(whole->body, body);
  auto range = fresh.Get(path.c_str(), {{"Range", "bytes=1000-"}});
  ASSERT_TRUE(range);
  EXPECT_EQ(range->status, 206);
  EXPECT_FALSE(range->has_header("Content-Length"));
  // Content-Range still lets a client work out the size: 299999 - 1000 + 1 = 299000 bytes.
  EXPECT_EQ(range->get_header_value("Content-Range"), "bytes 1000-299999/300000");
  EXPECT_EQ(range->body, body.substr(1000));
}

TEST_F(DevServerTest, RateLimitAndSlowHead) {
  // 20,000 bytes at 50,000 bytes per second: the last twentieth is due 0.35 s after the
  // first. The bound leaves room for clock granularity; without pacing it takes ~1 ms.
  auto start = Clock::now();
  // The range keeps the test short: the whole body would take 300000 / 50000 = 6 seconds at this
  // rate.
  auto res = client->Get(PkgPath("rate=50000").c_str(), {{"Range", "bytes=0-19999"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, body.substr(0, 20000));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));

  start = Clock::now();
  // The delay comes before the answer, so the whole request takes at least that long.
  auto head = client->Head(PkgPath("head_delay_ms=200").c_str());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(DevServerTest, RequestLogKeepsWhatTheClientSent) {
  // A limit of 7000000 lies far beyond the 300000 bytes, so nothing breaks off; it only gives the
  // log a query to record.
  auto res = client->Get(PkgPath("close_after=7000000").c_str(),
                         {{"Range", "bytes=10-"}, {"User-Agent", "probe/1.0"}, {"X-Extra", "yes"}});
  ASSERT_TRUE(res);
  ASSERT_TRUE(server.WaitForCompleteRequests(1, 5000));
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 1u);
  const auto& r = log[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.path, "/pkg/" + server.PackageMd5("pkg.exe") + "/pkg.exe");
  EXPECT_EQ(r.query, "close_after=7000000");
  EXPECT_EQ(r.range, "bytes=10-");
  EXPECT_EQ(r.userAgent, "probe/1.0");
  EXPECT_EQ(r.headers.find("X-Extra")->second, "yes");
  // cpp-httplib itself adds this entry to a request's headers on the server; the log must hold
  // only what the client sent.
  EXPECT_EQ(r.headers.count("REMOTE_ADDR"), 0u);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.bytesSent, body.size() - 10);
  EXPECT_TRUE(r.complete);
  // An empty method counts requests of any method.
  EXPECT_EQ(server.CountRequests("", "/pkg/"), 1u);
  EXPECT_EQ(server.CountRequests("HEAD", "/pkg/"), 0u);
}

TEST_F(DevServerTest, TermsAndHelpPages) {
  for (const char* page : {"/terms", "/help"}) {
    SCOPED_TRACE(page);
    auto res = client->Get(page);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(res->body.find("<html>"), std::string::npos);
  }
  // The installer's own addresses of the pages redirect to them.
  for (const char* page : {"terms", "help"}) {
    SCOPED_TRACE(page);
    auto res = client->Get(std::string("/redirect/ver1/pdfeditor/") + page + "/1.0/installer/123456");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 302);
    // This target is a bare path, unlike the package redirect, which gives a full address.
    EXPECT_EQ(res->get_header_value("Location"), std::string("/") + page);
  }
}

TEST(DevServerLifetime, StopsWithStalledAndIdleClients) {
  auto server = std::make_unique<devserver::Server>();
  // 8 MiB is more than loopback socket buffers commonly hold, so the server still has data to send
  // when the reader stops reading.
  server->AddPackage("big.exe", Pattern(8 * 1024 * 1024));
  ASSERT_TRUE(server->Start());
  // Port and path are copied out first, because the threads are still running when the server is
  // destroyed and must not touch it.
  const int port = server->Port();
  const std::string stalledPath =
      server->PackageUrl("big.exe").substr(server->BaseUrl().size()) + "?stall_after=10&stall_ms=60000";

  // One client waits in a long stall, one holds a connection open without asking
  // anything, one stops reading a large body.
  std::thread stalled([&] {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    // The result is ignored: stopping the server cuts this request short.
    c.Get(stalledPath.c_str());
  });
  httplib::Client idle("127.0.0.1", port);
  ASSERT_TRUE(idle.Get("/terms"));
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60, 0);
    // The same address without its query, so no stall. The receiver sleeps through its first
    // piece, leaving the rest unread, and then returns false to cancel the transfer.
    c.Get(stalledPath.substr(0, stalledPath.find('?')).c_str(),
          [](const char*, size_t) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            return false;
          });
  });
  // The finished /terms request satisfies this wait; the stalled one would need a minute.
  ASSERT_TRUE(server->WaitForCompleteRequests(1, 5000));
  // Nothing reports when the two threads have reached the server, so they get a moment to become
  // stuck in the stall and the unread transfer.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const auto start = Clock::now();
  // The destructor stops the server and waits for its threads. The 60-second stall must end early
  // to meet the limit of five seconds.
  server.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  // Joined after the time is taken, so the reader's own sleep does not count, and before the
  // thread objects go, since destroying one that is still joinable ends the program.
  stalled.join();
  reader.join();
}

}  // namespace

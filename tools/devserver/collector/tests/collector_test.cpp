// The collector: decoding of the SDK's wire format (round trip with the SDK's encoder),
// refusal of malformed bodies over loopback, the control and query endpoints, and the
// SQLite store of the native build.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <random>

#include "collector/collector.h"
#include "collector/decode.h"
#include "analytics/sdk/wire.h"
#include "base/percent_encoding.h"
#include "base/tests/test_support.h"
#include "base/text.h"

namespace collector {
namespace {

// The standard fixes the sequence of mt19937, so a fixed seed gives the same bytes on every run
// and a failure can be repeated.
std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The expected text comes from JoinBatch, so the test pins that decoding undoes the SDK's
// encoding. Random bytes need not be JSON, since DecodeBody stops before any parsing.
TEST(Decode, RoundTripWithTheSdkEncoder) {
  std::mt19937 rng(1234);
  std::vector<std::vector<std::string>> batches = {
      {}, {"{}"}, {"{\"a\":\"\xe4\xb8\xad\\\"\"}", "{\"b\":[]}"}};
  // Random payloads of every length class exercise all Base64 paddings and escapes.
  for (size_t n : {1, 2, 3, 4, 100, 1000, 70000}) batches.push_back({RandomBytes(rng, n)});
  for (const auto& records : batches) {
    SCOPED_TRACE(records.empty() ? 0 : records[0].size());
    std::string body, error, json;
    ASSERT_TRUE(collect_sdk::EncodeBatchBody(records, body, error)) << error;
    ASSERT_TRUE(DecodeBody(body, json, error)) << error;
    EXPECT_EQ(json, collect_sdk::JoinBatch(records));
  }
  // The two text codecs are also checked without gzip between them. Lengths 0 to 63 meet each
  // remainder modulo 3, and so no padding, one '=' and two.
  for (size_t n = 0; n < 64; ++n) {
    const std::string bytes = RandomBytes(rng, n);
    std::string back;
    ASSERT_TRUE(Base64Decode(collect_sdk::Base64Encode(bytes), back));
    EXPECT_EQ(back, bytes);
    ASSERT_TRUE(PercentDecode(Utils::PercentEncode(bytes), back));
    EXPECT_EQ(back, bytes);
  }
}

TEST(Decode, MalformedPiecesAreRefused) {
  std::string out;
  // In turn: an escape with no digits, one with a single digit, a first digit that is not hex, and
  // a bad escape after good text.
  for (const char* bad : {"%", "%4", "%G0", "ab%zz"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(PercentDecode(bad, out));
  }
  // "A", "AB=" and "Zm 9v" fail on their length. "A===" pads too early, "Zg=a" has data after
  // padding, "Zg==Zg==" pads before the last group and "Z!==" has a foreign character.
  for (const char* bad : {"A", "AB=", "A===", "Zg=a", "Zg==Zg==", "Z!==", "Zm 9v"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Base64Decode(bad, out));
  }
  std::string gz, error;
  ASSERT_TRUE(collect_sdk::GzipCompress(std::string(5000, 'x'), gz, error));
  // The limit is inclusive: 5000 bytes fit into 5000, while a limit of 4999 refuses them.
  EXPECT_TRUE(GunzipDecompress(gz, out, 5000));
  EXPECT_FALSE(GunzipDecompress(gz, out, 4999));  // over the limit
  // Without its last byte the gzip trailer is incomplete, so inflate never reports the end of the
  // stream. In the next check the end is reached, but one input byte is left over.
  EXPECT_FALSE(GunzipDecompress(gz.substr(0, gz.size() - 1), out, 1 << 20));
  EXPECT_FALSE(GunzipDecompress(gz + "x", out, 1 << 20));
  EXPECT_FALSE(GunzipDecompress("", out, 1 << 20));
}

// Each test gets a fresh collector on its own port, so counts and stored records start from zero
// and tests do not affect one another.
class CollectorServer : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  // The result converts to false when no answer came, so callers check it before reading the
  // status. The read timeout of 5 seconds keeps a hung server from blocking the run.
  httplib::Result Post(const std::string& body) {
    httplib::Client client("127.0.0.1", server.Port());
    client.set_read_timeout(5, 0);
    return client.Post("/sa?project=pc", body, "application/x-www-form-urlencoded");
  }

  // Assembles the body from the SDK's parts instead of EncodeBatchBody, so that any text, even
  // broken JSON, can be wrapped correctly and reach the parser.
  static std::string Body(const std::string& json) {
    std::string gz, error;
    // EXPECT, because a fatal ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(collect_sdk::GzipCompress(json, gz, error));
    return "data_list=" + Utils::PercentEncode(collect_sdk::Base64Encode(gz)) + "&gzip=1";
  }

  LoopbackCollector server;
};

TEST_F(CollectorServer, StoresEveryRecordOfABatch) {
  const std::string a = "{\"distinct_id\":\"d1\",\"event\":\"E\",\"time\":1,\"type\":\"track\"}";
  const std::string b = "{\"distinct_id\":\"d2\",\"properties\":{\"k\":1},\"type\":\"profile_set\"}";
  auto result = Post(Body("[" + a + "," + b + "]"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  const std::vector<StoredRecord> stored = server.collector().Store().All();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].type, "track");
  EXPECT_EQ(stored[0].event, "E");
  EXPECT_EQ(stored[0].distinctId, "d1");
  // The stored text must equal the posted bytes, not just hold the same values.
  EXPECT_EQ(stored[0].json, a);
  EXPECT_GT(stored[0].receivedMs, 0);
  EXPECT_EQ(stored[1].event, "");
  EXPECT_EQ(stored[1].json, b);
  // One entry for the one post, holding its record count of 2.
  EXPECT_EQ(server.collector().AcceptedBatches(), std::vector<size_t>{2});

  httplib::Client client("127.0.0.1", server.Port());
  auto records = client.Get("/sa/records");
  ASSERT_TRUE(records);
  Json::Value list;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  ASSERT_TRUE(reader->parse(records->body.data(), records->body.data() + records->body.size(),
                            &list, &errors))
      << errors;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["distinct_id"].asString(), "d1");
  // Over HTTP the record is a nested object, so its fields can be reached without a second parse.
  EXPECT_EQ(list[1]["record"]["properties"]["k"].asInt(), 1);

  ASSERT_TRUE(client.Delete("/sa/records"));
  EXPECT_EQ(server.collector().Store().Count(), 0u);
}

// The bodies fail at successive stages: finding the field, percent escapes, Base64, gzip, JSON
// syntax and finally the shape of the records. "%21" is '!', which unescapes well and is then
// refused as Base64.
TEST_F(CollectorServer, MalformedBodiesGet400AndStoreNothing) {
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"empty", ""},
      {"no data field", "gzip=1"},
      {"empty data", "data_list=&gzip=1"},
      {"bad escape", "data_list=%ZZ&gzip=1"},
      {"not base64", "data_list=%21%21%21%21&gzip=1"},
      {"not gzip", "data_list=" + Utils::PercentEncode(collect_sdk::Base64Encode("plain")) +
                       "&gzip=1"},
      {"not json", Body("[{\"type\":")},
      {"not an array", Body("{\"type\":\"track\",\"distinct_id\":\"d\"}")},
      {"not an object", Body("[1]")},
      {"no type", Body("[{\"distinct_id\":\"d\"}]")},
      {"numeric id", Body("[{\"type\":\"track\",\"distinct_id\":5}]")},
      {"one bad record", Body("[{\"type\":\"track\",\"distinct_id\":\"d\"},{}]")},
      {"trailing text", Body("[] x")},
      {"deep nesting", Body(std::string(100000, '[') + std::string(100000, ']'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Post(c.body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
  }
  // Covers the case of a good record followed by a bad one: the good one must not be stored
  // either.
  EXPECT_EQ(server.collector().Store().Count(), 0u);
  // An empty batch is well formed.
  EXPECT_EQ(Post(Body("[]"))->status, 200);
}

TEST_F(CollectorServer, SurvivesRandomAndTruncatedBodies) {
  std::mt19937 rng(99);
  const std::string good =
      Body("[{\"distinct_id\":\"d\",\"event\":\"E\",\"properties\":{\"s\":\"" +
           std::string(300, 'x') + "\"},\"type\":\"track\"}]");
  for (int i = 0; i < 60; ++i) {
    std::string body;
    switch (i % 3) {
      // The remainder is below the full size, so at least one byte is cut off; a length of 0 gives
      // an empty body.
      case 0: body = good.substr(0, rng() % good.size()); break;
      case 1: body = "data_list=" + RandomBytes(rng, rng() % 400); break;
      default: {
        body = good;
        // Changed positions run from 10 to size - 11, so "data_list=" in front and "&gzip=1" at
        // the end stay whole and the damage hits the encoded data.
        for (int k = 0; k < 3; ++k) body[10 + rng() % (body.size() - 20)] = char(rng());
      }
    }
    auto result = Post(body);
    ASSERT_TRUE(result) << i;
    // Status 200 is allowed because a random byte may equal the one it replaces, leaving the body
    // intact.
    EXPECT_TRUE(result->status == 400 || result->status == 200) << i;
  }
  // A good post afterwards shows that the server still works.
  auto result = Post(good);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
}

TEST_F(CollectorServer, ControlEndpointInjectsFailures) {
  httplib::Client client("127.0.0.1", server.Port());
  auto set = client.Post("/sa/control?status=503", "", "text/plain");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200);
  // The empty batch would normally get 200, so the 503 can come only from the injected status.
  EXPECT_EQ(Post(Body("[]"))->status, 503);
  EXPECT_EQ(client.Post("/sa/control?status=x", "", "text/plain")->status, 400);
  ASSERT_TRUE(client.Post("/sa/control?status=0", "", "text/plain"));
  EXPECT_EQ(Post(Body("[]"))->status, 200);
  // Both posts to /sa count, including the one answered 503; the control requests do not.
  EXPECT_EQ(server.collector().PostCount(), 2u);
}

TEST_F(CollectorServer, StopEndsAStalledPost) {
  server.collector().SetStallMs(60000);
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(30, 0);
  std::thread poster([&] { client.Post("/sa?project=pc", Body("[]"), "text/plain"); });
  while (server.collector().PostCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server.Stop();  // must not wait for the stall
  // The thread uses the local client by reference and must end before that client is destroyed.
  poster.join();
}

#ifndef _WIN32
// The inner scope destroys the first store and so closes its connection; what the second store
// reads must come from the file.
TEST(SqliteStore, KeepsRecordsAcrossReopen) {
  zvtest::TempDir dir(L"collectordb");
  const std::string path = Utils::WideToUtf8(dir.file(L"records.db"));
  StoredRecord r;
  r.receivedMs = 42;
  r.type = "track";
  // Quotes and SQL in a value would break a statement built by joining strings. Bound parameters
  // keep them as plain text.
  r.event = "E'; DROP TABLE records; --";
  r.distinctId = "d";
  r.json = "{\"x\":\"\xe4\xb8\xad\"}";
  {
    std::string error;
    auto store = OpenSqliteRecordStore(path, error);
    ASSERT_TRUE(store) << error;
    // The same record twice gives two rows, with ids 1 and 2, because the table does not use the
    // contents as a key.
    ASSERT_TRUE(store->Add({r, r}));
  }
  std::string error;
  auto store = OpenSqliteRecordStore(path, error);
  ASSERT_TRUE(store) << error;
  const std::vector<StoredRecord> all = store->All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, 1);
  EXPECT_EQ(all[1].id, 2);
  EXPECT_EQ(all[1].receivedMs, 42);
  EXPECT_EQ(all[1].event, r.event);
  EXPECT_EQ(all[1].json, r.json);
  store->Clear();
  EXPECT_EQ(store->Count(), 0u);
  // SQLite can create a missing file but not its missing parent directories, so opening fails.
  EXPECT_FALSE(OpenSqliteRecordStore(Utils::WideToUtf8(dir.file(L"no/such/dir.db")), error));
}

TEST(SqliteStore, BehindTheCollector) {
  std::string error;
  // A ":memory:" database lives as long as its connection, here as long as the store.
  auto store = OpenSqliteRecordStore(":memory:", error);
  ASSERT_TRUE(store) << error;
  // The collector takes over the store and leaves this pointer null, so the count below is read
  // through the collector.
  LoopbackCollector server(std::move(store));
  ASSERT_TRUE(server.Start());
  std::string body;
  ASSERT_TRUE(collect_sdk::EncodeBatchBody(
      {"{\"distinct_id\":\"d\",\"type\":\"profile_set\"}"}, body, error));
  httplib::Client client("127.0.0.1", server.Port());
  auto result = client.Post("/sa?project=pc", body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(server.collector().Store().Count(), 1u);
}
#endif

}  // namespace
}  // namespace collector

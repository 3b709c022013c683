// The collection SDK posting to the real collector over loopback: batching, the queue
// bound, failures that keep records queued, the staging file across a restart, and the
// record fields as the service receives them.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <ctime>
#include <thread>

#include "collector/collector.h"
#include "analytics/sdk/collect_sdk.h"
#include "analytics/sdk/sender.h"
#include "analytics/sdk/staging.h"
#include "base/tests/test_support.h"
#include "base/text.h"

namespace {

using collect_sdk::PropertiesNode;
using collect_sdk::Sdk;

// A parse error marks the test as failed but does not stop it; the caller then goes on with
// whatever value was left.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

// The flag is global and shared with the SDK's posting code, so it is read under the SDK's own
// mutex.
bool LastPostSucceeded() {
  std::lock_guard<std::mutex> lock(collect_sdk::lastPostMutex);
  return collect_sdk::lastPostSucceeded;
}

// The SDK is one static instance for the whole process, so TearDown closes it and the next test
// can set it up afresh. TearDown runs before the members are destroyed, so the collector still
// exists during Close.
class SdkPost : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  void TearDown() override { Sdk::Close(); }

  // A failed ASSERT leaves this helper but not the test that called it.
  void Init(const std::string& staging = "", const std::string& id = "anon-1") {
    ASSERT_TRUE(Sdk::Init(staging, server.PostUrl(), id, false));
  }

  // The range excludes its end: (0, 3) tracks 0, 1 and 2. The number in "n" lets tests see order,
  // loss and duplicates after a round trip.
  static void TrackNumbered(int from, int to) {
    for (int i = from; i < to; ++i) {
      PropertiesNode p;
      p.SetInteger("n", i);
      Sdk::Track("KvEventClick", p);
    }
  }

  std::vector<Json::Value> Stored() {
    std::vector<Json::Value> out;
    for (const auto& r : server.collector().Store().All()) out.push_back(Parse(r.json));
    return out;
  }

  // A record without "n" reads as 0, so tests use this where the records come from TrackNumbered.
  std::vector<int> StoredNumbers() {
    std::vector<int> out;
    for (const Json::Value& r : Stored()) out.push_back(r["properties"]["n"].asInt());
    return out;
  }

  collector::LoopbackCollector server;
};

// The queue holds 1024 records, so the 1025th pushes out number 0. The remaining 1024 make 34 * 30
// = 1020 and a last batch of 4.
TEST_F(SdkPost, FullQueueGoesOutIn34BatchesOf30AndOneOf4) {
  Init();
  TrackNumbered(0, 1025);  // the first one is dropped
  EXPECT_TRUE(Sdk::Flush());
  // Parentheses matter here: 34 elements with the value 30. Braces would make a list of the two
  // numbers.
  std::vector<size_t> expected(34, 30);
  expected.push_back(4);
  EXPECT_EQ(server.collector().AcceptedBatches(), expected);
  const std::vector<int> numbers = StoredNumbers();
  ASSERT_EQ(numbers.size(), 1024u);
  // With number 0 gone, position 0 holds 1 and position 1023 holds 1024.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(numbers[i], i + 1);
  EXPECT_TRUE(LastPostSucceeded());
  EXPECT_EQ(server.collector().LastUserAgent(), "Collector CPP SDK 0.9");
  EXPECT_EQ(server.collector().LastContentType(), "application/x-www-form-urlencoded");
  // Nothing left: another flush posts nothing.
  EXPECT_TRUE(Sdk::Flush());
  // 34 full batches and the short one make 35 posts, so the second flush added none.
  EXPECT_EQ(server.collector().PostCount(), 35u);
}

TEST_F(SdkPost, FailedPostKeepsEverythingQueued) {
  Init();
  // 45 records are two batches, 30 and 15. The first one fails, so the second must not be tried.
  TrackNumbered(0, 45);
  server.collector().SetFailStatus(500);
  {
    zvtest::LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Sdk::Flush());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Collector SDK send failed: injected failure\n");
    EXPECT_TRUE(log.contains(L"[collector] Collector SDK send failed"));
  }
  EXPECT_EQ(server.collector().PostCount(), 1u);  // stopped after the first batch
  EXPECT_FALSE(LastPostSucceeded());
  EXPECT_EQ(server.collector().Store().Count(), 0u);

  server.collector().SetFailStatus(0);
  TrackNumbered(45, 50);
  EXPECT_TRUE(Sdk::Flush());
  EXPECT_TRUE(LastPostSucceeded());
  std::vector<int> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(i);
  EXPECT_EQ(StoredNumbers(), expected);  // the failed batch went back in front
  // After the failure 45 records are still queued. Five more make 50, sent as 30 and 20.
  EXPECT_EQ(server.collector().AcceptedBatches(), (std::vector<size_t>{30, 20}));
}

// A second collector is started and stopped to get a port that was just in use and no longer has a
// listener, which makes the connection fail without relying on a fixed port number.
TEST_F(SdkPost, UnreachableServiceFails) {
  collector::LoopbackCollector gone;
  ASSERT_TRUE(gone.Start());
  const std::string url = gone.PostUrl();
  gone.Stop();
  ASSERT_TRUE(Sdk::Init("", url, "anon", false));
  Sdk::Track("Ev");
  zvtest::LogCapture log;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Sdk::Flush());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.contains(L"[collector] Collector SDK send failed"));
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(err.rfind("Collector SDK send failed: ", 0), 0u) << err;
  // Longer than the bare prefix and line end, so a reason was printed between them.
  EXPECT_GT(err.size(), std::string("Collector SDK send failed: \n").size());
  EXPECT_FALSE(LastPostSucceeded());
}

TEST_F(SdkPost, PostGivesUpInTimeAndFollowsNoRedirect) {
  server.collector().SetStallMs(20000);
  // The limit of 300 is far below the stall of 20000 ms, so the client gives up first. Status 0
  // stands for no answer received.
  collect_sdk::PostResult stalled = collect_sdk::PostBody(server.PostUrl(), "data_list=&gzip=1", 300);
  EXPECT_FALSE(stalled.ok);
  EXPECT_EQ(stalled.status, 0);
  EXPECT_FALSE(stalled.detail.empty());
  // With the stall lifted, a redirect that was followed would be answered at once and would show
  // in the results below.
  server.collector().SetStallMs(0);

  httplib::Server redirector;
  const std::string target = server.PostUrl();
  redirector.Post("/sa", [&](const httplib::Request&, httplib::Response& response) {
    // A 307 tells a client to repeat the same method and body at the target. Following it would
    // therefore raise the collector's post count to 2.
    response.set_redirect(target, 307);
  });
  // Binding before the thread starts makes the port known here and lets early connections wait
  // until the server accepts them.
  const int port = redirector.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread thread([&] { redirector.listen_after_bind(); });
  collect_sdk::PostResult redirected = collect_sdk::PostBody(
      "http://127.0.0.1:" + std::to_string(port) + "/sa?project=pc", "data_list=&gzip=1");
  // listen_after_bind returns only after stop, so the join must come second.
  redirector.stop();
  thread.join();
  EXPECT_FALSE(redirected.ok);
  EXPECT_EQ(redirected.status, 307);
  EXPECT_EQ(server.collector().PostCount(), 1u);  // only the stalled one
}

// Ten calls are made and two are refused, the bad property name and the bad event name, which
// leaves the eight records checked by position below.
TEST_F(SdkPost, RecordFieldsAsReceived) {
  Init();
  PropertiesNode super;
  super.SetString("kv_app_id", "app");
  Sdk::RegisterSuperProperties(super);

  std::tm tm{};
  tm.tm_year = 2021 - 1900;
  // Months count from 0, so 2 is March; the whole time is 2021-03-05 14:07:09 in local time.
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 7;
  tm.tm_sec = 9;
  // -1 lets mktime work out whether daylight saving applies, so the test does not depend on the
  // machine's time zone.
  tm.tm_isdst = -1;
  const int64_t seconds = static_cast<int64_t>(std::mktime(&tm));

  testing::internal::CaptureStderr();
  PropertiesNode timed;
  // "$time" and "$project" are lifted out of the properties into the record's own "time" and
  // "project" fields.
  timed.SetDateTime("$time", seconds, 250);
  timed.SetString("$project", "other");
  timed.SetString("long", std::string(8193, 'x'));  // left out, the record still goes
  timed.SetString("kept", "v");

  Sdk::Track("KvEventTask", timed);
  PropertiesNode bad;
  // A name that starts with a digit costs the whole record, whereas the overlong value above costs
  // just its property.
  bad.SetInteger("1st", 1);
  Sdk::Track("KvEventBad", bad);
  Sdk::Track("bad-event");
  PropertiesNode install;
  install.SetString("$ios_install_source", "given");
  Sdk::TrackInstallation("KvEventActivity", install);
  // From here on records carry "login-7" as their id; the sign-up record itself keeps the earlier
  // one as "original_id".
  Sdk::TrackSignUp("login-7");
  Sdk::Track("KvEventLaunch");
  Sdk::ProfileAppend("kv_list", "item");
  Sdk::ProfileSet("kv_count", 3);
  Sdk::ProfileSetOnce("kv_first", 2.5);
  Sdk::ProfileIncrement("kv_paid", 1);
  // The capture ends before the flush, so these messages come from the checks made while tracking.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("String property 'long' is too long, value: xxx"), std::string::npos);
  EXPECT_NE(err.find("The Property Key need to be a valid variable name.\n"), std::string::npos);
  EXPECT_NE(err.find("The Event Name need to be a valid variable name.\n"), std::string::npos);

  ASSERT_TRUE(Sdk::Flush());
  const std::vector<Json::Value> r = Stored();
  ASSERT_EQ(r.size(), 8u);

  EXPECT_EQ(r[0]["event"].asString(), "KvEventTask");
  // Seconds become milliseconds and the 250 is added to them.
  EXPECT_EQ(r[0]["time"].asInt64(), seconds * 1000 + 250);
  EXPECT_EQ(r[0]["project"].asString(), "other");
  EXPECT_FALSE(r[0]["properties"].isMember("$time"));
  EXPECT_FALSE(r[0]["properties"].isMember("$project"));
  EXPECT_FALSE(r[0]["properties"].isMember("long"));
  EXPECT_EQ(r[0]["properties"]["kept"].asString(), "v");
  EXPECT_EQ(r[0]["properties"]["kv_app_id"].asString(), "app");
  EXPECT_EQ(r[0]["properties"]["$lib"].asString(), "cpp");
  EXPECT_EQ(r[0]["properties"]["$lib_version"].asString(), "0.9");
  EXPECT_EQ(r[0]["lib"]["$lib_method"].asString(), "code");
  EXPECT_EQ(r[0]["distinct_id"].asString(), "anon-1");
  EXPECT_TRUE(r[0]["_track_id"].isIntegral());

  // A value given by the caller wins and is not replaced.
  EXPECT_EQ(r[1]["properties"]["$ios_install_source"].asString(), "given");

  EXPECT_EQ(r[2]["type"].asString(), "track_signup");
  EXPECT_EQ(r[2]["event"].asString(), "$SignUp");
  EXPECT_EQ(r[2]["distinct_id"].asString(), "login-7");
  EXPECT_EQ(r[2]["original_id"].asString(), "anon-1");

  EXPECT_EQ(r[3]["distinct_id"].asString(), "login-7");
  EXPECT_TRUE(r[3]["properties"]["$is_login_id"].asBool());
  // "$project" applied to the one record that carried it and does not stick.
  EXPECT_FALSE(r[3].isMember("project"));
  // The current time when no "$time" is given.
  EXPECT_GT(r[3]["time"].asInt64(), seconds * 1000);

  EXPECT_EQ(r[4]["type"].asString(), "profile_append");
  EXPECT_FALSE(r[4].isMember("event"));
  // The single string arrives as the first element of an array.
  EXPECT_EQ(r[4]["properties"]["kv_list"][0].asString(), "item");
  EXPECT_FALSE(r[4]["properties"].isMember("kv_app_id"));  // no super properties
  EXPECT_EQ(r[5]["type"].asString(), "profile_set");
  EXPECT_TRUE(r[5]["properties"]["kv_count"].isIntegral());
  EXPECT_EQ(r[6]["type"].asString(), "profile_set_once");
  EXPECT_EQ(r[6]["properties"]["kv_first"].asDouble(), 2.5);
  EXPECT_EQ(r[7]["type"].asString(), "profile_increment");
}

TEST_F(SdkPost, StagingCarriesRecordsToTheNextRun) {
  zvtest::TempDir dir(L"sdkrun");
  const std::string folder = Utils::WideToUtf8(dir.path());
  const std::string file = collect_sdk::StagingFilePath(folder);

  // First run: the service fails, so the records stay queued and are staged at exit.
  server.collector().SetFailStatus(500);
  // The folder is passed in each run, so the three runs share one staging file.
  Init(folder);
  TrackNumbered(0, 3);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Sdk::Flush());
  // The failure message is expected; fetching it ends the capture and keeps it out of the test
  // output.
  testing::internal::GetCapturedStderr();
  Sdk::Close();
  ASSERT_EQ(collect_sdk::ReadStagedRecords(file).size(), 3u);

  // Someone damaged the file between runs.
  std::FILE* f = std::fopen(file.c_str(), "ab");
  // Append mode keeps the three good lines in front of the damage.
  ASSERT_TRUE(f);
  // Three bad lines: an object cut off after a key, text that is not JSON, and an object without
  // its closing brace.
  std::fputs("{\"torn\":\n###\n{\"distinct_id\":\"d\"\n", f);
  std::fclose(f);

  // Second run: the staged records go first, the damaged lines are skipped.
  server.collector().SetFailStatus(0);
  Init(folder);
  TrackNumbered(3, 5);
  EXPECT_TRUE(Sdk::Flush());
  // 0 to 2 come from the file and 3 and 4 from this run; a damaged line that got through would add
  // an entry.
  EXPECT_EQ(StoredNumbers(), (std::vector<int>{0, 1, 2, 3, 4}));
  // The file is already empty after the flush, before Close, so sent records are not left there to
  // be staged again.
  EXPECT_TRUE(collect_sdk::ReadStagedRecords(file).empty());
  Sdk::Close();
  EXPECT_TRUE(collect_sdk::ReadStagedRecords(file).empty());

  // Third run: nothing is posted twice.
  Init(folder);
  EXPECT_TRUE(Sdk::Flush());
  // Still the five from the second run.
  EXPECT_EQ(server.collector().Store().Count(), 5u);
  Sdk::Close();
}

TEST_F(SdkPost, CloseDuringAFlushStagesWhatIsLeft) {
  zvtest::TempDir dir(L"sdkclose");
  const std::string folder = Utils::WideToUtf8(dir.path());
  Init(folder);
  // 90 records make three batches of 30. Close arrives during the first, so 30 are stored and 60
  // go to the staging file.
  TrackNumbered(0, 90);
  server.collector().SetStallMs(300);
  // Starts as true so that the false checked below must have come from Flush.
  bool flushed = true;
  std::thread flusher([&] { flushed = Sdk::Flush(); });
  // Waits until the first batch has reached the collector; closing earlier could find no post in
  // progress.
  while (server.collector().PostCount() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Close waits for the batch being posted, then the flush stops.
  Sdk::Close();
  // The join also makes it safe to read flushed, which the other thread writes.
  flusher.join();
  EXPECT_FALSE(flushed);
  EXPECT_EQ(server.collector().PostCount(), 1u);
  EXPECT_EQ(server.collector().Store().Count(), 30u);
  EXPECT_EQ(collect_sdk::ReadStagedRecords(collect_sdk::StagingFilePath(folder)).size(), 60u);
}

// Four threads track 200 records each. The total of 800 is below the queue's 1024, so nothing may
// be dropped even if no flush keeps up.
TEST_F(SdkPost, TrackingFromSeveralThreadsWhileFlushing) {
  Init();
  std::vector<std::thread> producers;
  // t is captured by value because the loop changes it while the threads run.
  for (int t = 0; t < 4; ++t) producers.emplace_back([t] { TrackNumbered(t * 200, t * 200 + 200); });
  // Results are ignored here: these flushes just compete with the producers, and the one after the
  // joins sends what is left.
  for (int i = 0; i < 5; ++i) Sdk::Flush();
  for (std::thread& p : producers) p.join();
  EXPECT_TRUE(Sdk::Flush());
  std::vector<int> numbers = StoredNumbers();
  // The order between threads is not fixed. After sorting, a lost or doubled number would shift
  // the sequence or change the count.
  std::sort(numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), 800u);
  for (int i = 0; i < 800; ++i) ASSERT_EQ(numbers[i], i);
}

}  // namespace

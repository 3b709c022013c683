// The tracker end to end: reports become records at a real collector on loopback, the
// identity file across runs, the sending schedule, start-up failures and the wrapper.
#include "collector_fixture.h"
#include "analytics/sdk/collect_sdk.h"
#include "analytics/tracker/AnalyticsTrackerImpl.h"
#include "analytics/tracker/KvException.h"
#include "analytics/tracker/KvIdentity.h"
#include "analytics/tracker/kv_system.h"
#include "base/profile.h"

#include <atomic>
#include <functional>
#include <regex>
#include <thread>

using namespace korvel::analytics;

namespace {

// Drives the tracker through createSharedTracker and the shared pointer, then reads back what the
// loopback collector stored, so a check covers the wrapper, the implementation, the SDK and the
// HTTP post together. Reports are queued first and posted by a flush, so the tests shut the
// tracker down, or wait with a limit, before they count records. impl() reaches behind the wrapper
// for the context, and iniValue() reads the identity file the context names; both need a living
// shared tracker. Another createSharedTracker on the same data folder plays the next run of the
// program.
class Tracker : public kvtest::CollectorTest {
 protected:
  // Must be called after SetUp has started the collector, since the post address comes from it. A
  // different appName gives a run its own identity folder.
  KvTrackerConfig config(const std::string& appName = "App") {
    KvTrackerConfig c;
    c.appName = appName;
    c.appVersion = "1.0";
    c.appStore = "setup.exe";
    c.dlAppName = "Dl";
    c.serverUrl = m_Collector.PostUrl();
    return c;
  }
  // Valid only between createSharedTracker and shutdownSharedTracker: the result is dereferenced
  // without a check. The reference does not keep the tracker alive, so nothing taken from it may
  // be used after the shutdown.
  AnalyticsTrackerImpl& impl() {
    auto* wrapper = dynamic_cast<AnalyticsTrackerWrapper*>(getSharedTracker().get());
    return *wrapper->impl();
  }
  AnalyticsTracker& tracker() { return *getSharedTracker(); }
  // Reads the file and not the context, which shows that the tracker really wrote the value. A
  // missing key gives an empty text.
  std::string iniValue(const std::string& key) {
    return Utils::WideToUtf8(Utils::ReadIniString(L"Base", Utils::Utf8ToWide(key), L"",
                                                  Utils::Utf8ToWide(impl().context().configFile)));
  }
};

// Capitals only, the form of an id built from the generator; the fallback form of newDistinctId is
// in lower case.
const std::regex kGuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

// Optional event fields are shared pointers, where null means "not given". This makes a given
// value out of a literal, so that 0 can be told from unset.
template <typename T>
std::shared_ptr<T> some(T value) {
  return std::make_shared<T>(value);
}

TEST_F(Tracker, IdentityAcrossRunsLoginAndAddressChange) {
  createSharedTracker(config());
  const KvTrackerContext& first = impl().context();
  // A copy, because `first` refers into the tracker that is shut down further on, while the id is
  // compared up to the end of the test.
  const std::string id = first.distinctId;
  EXPECT_TRUE(std::regex_match(id, kGuid)) << id;
  EXPECT_EQ(first.primaryDistinctId, id);
  EXPECT_EQ(tracker().getPrimaryDistinctId(), id);
  EXPECT_EQ(iniValue("DistinctId"), id);
  EXPECT_EQ(iniValue("isLogined"), "NG");
  // The address is stored with the identity so that the next start can notice a change.
  EXPECT_EQ(iniValue("URL"), m_Collector.PostUrl());
  const std::string sep(1, kvsys::PathSeparator());
  EXPECT_EQ(first.configFile, Utils::WideToUtf8(m_Dir.path()) + sep + "KVLocal" + sep + "App" + sep +
                                  "App_KVSConfigure.ini");
  EXPECT_EQ(Utils::WideToUtf8(Utils::ReadIniString(L"UninstallInfo", L"AppStore", L"",
                                                   Utils::Utf8ToWide(first.configFile))),
            "setup.exe");

  KvContextProperties none;
  KvUser user;
  user.id = "u42";
  user.type = KvUserType::Email;
  user.vipLevel = 3;
  tracker().trackLogin(user, true, "", none);
  // A login flushes only what is counted as pending; the click makes the shutdown post.
  KvEventClick click;
  click.name = "after login";
  tracker().trackClick(click, none);
  EXPECT_TRUE(impl().context().isLogined);
  // Login replaces the distinct id by the user id; the earlier one remains as the primary id, to
  // which the address change below returns.
  EXPECT_EQ(impl().context().distinctId, "u42");
  EXPECT_EQ(iniValue("isLogined"), "OK");
  EXPECT_EQ(iniValue("UserVipLevel"), "3");
  shutdownSharedTracker();

  const auto login = events("KvEventLogin");
  ASSERT_EQ(login.size(), 1u);
  // The login record still carries the anonymous id. The $SignUp record then ties the two
  // together, with the user id as distinct_id and the anonymous one as original_id.
  EXPECT_EQ(login[0]["distinct_id"].asString(), id);
  EXPECT_EQ(login[0]["properties"]["kv_type"].asString(), "email");
  const auto signUp = events("$SignUp");
  ASSERT_EQ(signUp.size(), 1u);
  EXPECT_EQ(signUp[0]["distinct_id"].asString(), "u42");
  EXPECT_EQ(signUp[0]["original_id"].asString(), id);

  // The same address keeps the login; another one drops it and returns to the first id.
  createSharedTracker(config());
  EXPECT_TRUE(impl().context().isLogined);
  EXPECT_EQ(impl().context().userId, "u42");
  shutdownSharedTracker();

  KvTrackerConfig moved = config();
  // Only the query differs, so posts still reach the same collector, yet the address text no
  // longer equals the stored one.
  moved.serverUrl = m_Collector.PostUrl() + "&moved=1";
  createSharedTracker(moved);
  EXPECT_FALSE(impl().context().isLogined);
  EXPECT_EQ(impl().context().userId, "");
  EXPECT_EQ(impl().context().distinctId, id);
  EXPECT_EQ(iniValue("isLogined"), "NG");
  EXPECT_EQ(iniValue("URL"), moved.serverUrl);
  // The first run left a click in the store; without clearing it the count of one below would not
  // hold.
  m_Collector.collector().Store().Clear();
  click.name = "after";
  tracker().trackClick(click, none);
  shutdownSharedTracker();
  const auto clicks = events("KvEventClick");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["distinct_id"].asString(), id);
}

TEST_F(Tracker, RecordOfEachReportKind) {
  createSharedTracker(config());
  // `present` lists keys with their exact JSON values, `absent` lists keys that must not occur at
  // all. The second list matters because an optional field that was not given is left out, not
  // sent empty.
  struct Case {
    const char* name;
    std::function<void(AnalyticsTracker&, const KvContextProperties&)> report;
    const char* event;
    std::vector<std::pair<const char*, Json::Value>> present;
    std::vector<const char*> absent;
  };
  // Flushing reports first: the counting ones after them leave records pending, so the
  // shutdown posts whatever the flushes before it did not.
  const std::vector<Case> cases = {
      {"activity",
       [](AnalyticsTracker& t, const KvContextProperties& c) { t.trackActivity(c); },
       "KvEventActivity",
       {{"$ios_install_source", "zaatfsc_pr=441##cqov=3062##lwn=436"}, {"$os", "Windows"}, {"$is_first_time", true},
        {"kv_app_store", "setup.exe"}},
       {}},
      {"launch without a user",
       [](AnalyticsTracker& t, const KvContextProperties& c) { t.trackLaunch(c); },
       "KvEventLaunch",
       {{"kv_app_id", "App"}},
       {"$is_first_time"}},
      {"crash",
       [](AnalyticsTracker& t, const KvContextProperties&) { t.trackCrash("\xE5\xB4\xA9\xE6\xBA\x83"); },
       "AppCrashed",
       {{"app_crashed_reason", "\xE5\xB4\xA9\xE6\xBA\x83"}},
       {"$is_first_time", "kvc_ab"}},
      {"payment",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvEventPayment e;
         e.kvOrderId = "o1";
         e.kvCurrency = KvCurrency::CNY;
         e.paidPlatform = KvPaidPlatform::ChinaUnionPay;
         // 12.5 is exact in binary, so the float survives the way to JSON and back and can be
         // compared for equality.
         e.paidAmount = 12.5f;
         e.originalAmount = 20;
         e.result = some(KvResult::Success);
         e.iapType = some(kvIapType::AutoRenewable);
         t.trackPayment(e, c);
       },
       "KvEventPayment",
       {{"kv_order_id", "o1"}, {"kv_paid_platform", "ChinaUnionPay"}, {"kv_currency", "CNY"},
        {"kv_paid_amount", 12.5}, {"kv_result", "Success"}, {"kv_iap_type", "AutoRenewable"}},
       {"kv_suit_id"}},
      {"uninstall",
       [](AnalyticsTracker& t, const KvContextProperties& c) { t.trackUninstall("too big", c); },
       "KvEventUninstall",
       {{"kv_uninstall_reason", "too big"}},
       {"$is_first_time"}},
      {"update check without result",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         // Nothing is set, so the default operation is sent as UpdateCheck, with an empty result
         // text and no elapsed time. Other operations are stricter: UpgrateEnd without a result is
         // refused in the test further down.
         KvEventUpdate e;
         t.trackUpdate(e, c);
       },
       "KvEventUpdate",
       {{"kv_update_op", "UpdateCheck"}, {"kv_update_result", ""}},
       {"kv_elapsed", "$is_first_time"}},
      {"click with a name only",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvEventClick e;
         // With only the name given, the click type defaults to "Others", and the other keys in
         // the row come from the super properties, the SDK and the context.
         e.name = "x";
         t.trackClick(e, c);
       },
       "KvEventClick",
       {{"kv_name", "x"}, {"kv_click_type", "Others"}, {"$is_first_time", true}, {"kv_app_id", "App"},
        {"$app_id", "App"}, {"$app_version", "1.0"}, {"kv_app_store", "setup.exe"}, {"kv_edition", "china"},
        {"kv_dlapp_id", "Dl"}, {"kv_track_type", "Client"}, {"kv_sdk_version", "3.3.8"}, {"kv_sdk", "WindowsCPP"},
        {"$os", "Windows"}, {"kv_app_platform", "Windows"}, {"kvc_ab", "IN"}, {"$lib", "cpp"}},
       {"kv_aname", "kv_tab_index", "kv_dlapp_version", "kv_user_id"}},
      {"view",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvEventView e;
         // Chinese text in UTF-8, which must arrive with the same bytes.
         e.name = "\xE5\xAE\x89\xE8\xA3\x85\xE4\xB8\xAD";
         e.title = "T";
         t.trackView(e, c);
       },
       "KvEventView",
       {{"kv_name", "\xE5\xAE\x89\xE8\xA3\x85\xE4\xB8\xAD"}, {"kv_title", "T"}, {"$is_first_time", true}},
       {"kv_aname", "kv_position", "kvc_ab"}},
      {"cashier",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvEventCashier e;
         e.cashierName = "desk";
         e.subitem = "s";
         t.trackCashier(e, c);
       },
       "KvEventCashier",
       {{"kv_cashier_name", "desk"}, {"kv_subitem", "s"}, {"$is_first_time", true}},
       {"kv_cashier_title"}},
      {"share with result Unknown",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvEventShare e;
         e.channel = "mail";
         // Share sends Unknown as a text, while the task below leaves its result key out for the
         // same value.
         e.result = some(KvResult::Unknown);
         t.trackShare(e, c);
       },
       "KvEventShare",
       {{"kv_channel", "mail"}, {"kv_result", "Unknown"}},
       {"kv_aname"}},
      {"task with result Unknown",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvEventTask e;
         e.name = "job";
         e.reason = "why";
         e.elapsed = some(1.5f);
         e.result = some(KvResult::Unknown);
         t.trackTask(e, c);
       },
       "KvEventTask",
       {{"kv_task_name", "job"}, {"kv_task_elapsed", 1.5}, {"kv_reason", "why"}, {"kvc_ab", "IN"}},
       {"kv_task_result", "kv_aname"}},
      {"file with io Output, size 0, duration 0",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvEventFile e;
         e.aname = "open";
         e.io = some(KvIoType::Output);
         // A size of 0 is dropped although it was given, but the duration of 0 on the next line is
         // sent. The two zeros are therefore checked in opposite lists.
         e.size = some(0.0f);
         e.duration = some(0);
         e.width = some(640);
         // 29.97 has no exact float form, so the frame rate is set but not listed among the exact
         // values.
         e.fps = some(29.97f);
         e.result = some(KvResult::Fail);
         t.trackFile(e, c);
       },
       "KvEventFile",
       {{"kv_aname", "open"}, {"kv_io", "Output"}, {"kv_duration", 0}, {"kv_width", 640}, {"kv_result", "Fail"}},
       {"kv_size", "kv_height", "kv_ext"}},
      {"order",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvEventOrder e;
         e.kvSuitId = "suit";
         // An order takes its currency as a pointer, so it can be missing; a payment holds it as a
         // plain value.
         e.kvCurrency = some(KvCurrency::USD);
         e.originalAmount = 10;
         e.paidAmount = 8.5f;
         e.campaignCode = some(7);
         t.trackOrder(e, c);
       },
       "KvEventOrder",
       {{"kv_suit_id", "suit"}, {"kv_currency", "USD"}, {"kv_original_amount", 10}, {"kv_paid_amount", 8.5},
        {"kv_campaign_code", 7}, {"$is_first_time", true}},
       {"kv_cur_paid_amount", "kv_order_id"}},
      {"app open notification",
       [](AnalyticsTracker& t, const KvContextProperties& c) {
         KvAppOpenNotification n;
         n.msgTitle = "hello";
         n.planID = "p1";
         n.planType = "push";
         n.linkUrl = "https://example.invalid/x";
         // The only report here that takes its event by pointer; null is refused, as the next test
         // shows.
         t.trackAppOpenNotification(&n, c);
       },
       "AppOpenNotification",
       {{"$sf_msg_title", "hello"}, {"$sf_plan_id", "p1"}, {"$sf_plan_type", "push"},
        {"$sf_link_url", "https://example.invalid/x"}, {"$is_first_time", true}},
       {"$sf_msg_content"}},
  };
  for (const Case& c : cases) {
    // A fresh object per report, since setProperty refuses a key it already holds. The label is
    // meant for Click and Task only, which is why the view and crash rows list kvc_ab as absent.
    KvContextProperties context;
    context.setProperty("kvc_ab", "IN", {KvEventType::Click, KvEventType::Task});
    c.report(tracker(), context);
  }
  shutdownSharedTracker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = events(c.event);
    // Must be an ASSERT: the lines below read found[0], which does not exist in an empty result.
    ASSERT_EQ(found.size(), 1u);
    const Json::Value& properties = found[0]["properties"];
    EXPECT_EQ(found[0]["type"].asString(), "track");
    // Json::Value compares the type as well, so an amount of 10 must arrive as the integer 10 and
    // not as 10.0. A missing key reads as null, which differs from "", so the empty
    // kv_update_result really has to be present.
    for (const auto& [key, value] : c.present) EXPECT_EQ(properties[key], value) << key;
    for (const char* key : c.absent) EXPECT_FALSE(properties.isMember(key)) << key;
  }
  const Json::Value activity = events("KvEventActivity")[0]["properties"];
  EXPECT_EQ(activity["$user_agent"].asString().rfind("Mozilla/5.0(Windows ", 0), 0u);
  // The version depends on the machine, so two records are compared with each other and not with a
  // literal.
  EXPECT_EQ(activity["$os_version"], events("KvEventClick")[0]["properties"]["$os_version"]);

  // The visit profile after the activity and the payment profile after the payment.
  std::map<std::string, std::vector<std::string>> profiles;
  // Keys are gathered per record type in the order of arrival. The activity is reported before the
  // payment, so the visit keys come first and the paid keys last in the lists below.
  for (const auto& r : records())
    if (r["type"].asString().rfind("profile_", 0) == 0)
      for (const auto& key : r["properties"].getMemberNames()) profiles[r["type"].asString()].push_back(key);
  using Keys = std::vector<std::string>;
  EXPECT_EQ(profiles["profile_set_once"],
            (Keys{"$first_visit_time", "kv_first_visit_date", "$ios_install_source", "kv_first_paid_date"}));
  EXPECT_EQ(profiles["profile_increment"], (Keys{"kv_paid_count", "kv_consumption"}));
  EXPECT_EQ(profiles["profile_set"], (Keys{"kv_last_visit_date", "kv_os", "kv_os_version", "kv_app_store",
                                           "kv_app_platform", "kv_last_app_id", "kv_last_app_version",
                                           "kv_last_paid_date"}));
}

TEST_F(Tracker, RefusedReportsAreLostWithTheirFailureLine) {
  createSharedTracker(config());
  // The implementation throws where the wrapper catches the exception and prints one line. Every
  // case is run against both.
  AnalyticsTrackerImpl& direct = impl();
  const KvContextProperties none;
  struct Case {
    const char* failureLine;
    const char* message;
    std::function<void(AnalyticsTracker&)> report;
  };
  const std::vector<Case> cases = {
      {"Failed to trackClick", "kvEventClick.name is empty", [&](AnalyticsTracker& t) { t.trackClick({}, none); }},
      {"Failed to trackView", "kvEventView.name is empty", [&](AnalyticsTracker& t) { t.trackView({}, none); }},
      {"Failed to trackCashier", "kvEventCashier.kv_cashier_name is empty",
       [&](AnalyticsTracker& t) { t.trackCashier({}, none); }},
      {"Failed to trackTask", "kvEventTask.name is empty", [&](AnalyticsTracker& t) { t.trackTask({}, none); }},
      {"Failed to trackFile", "the io type is invalid",
       [&](AnalyticsTracker& t) {
         // The name is filled in so that the io type is the only thing left to refuse.
         KvEventFile e;
         e.aname = "a";
         e.io = some(static_cast<KvIoType>(5));
         t.trackFile(e, none);
       }},
      {"Failed to trackFile", "kvEventFile.aname is empty", [&](AnalyticsTracker& t) { t.trackFile({}, none); }},
      {"Failed to trackOrder", "kvEventOrder.originalAmount is less than zero",
       [&](AnalyticsTracker& t) {
         // originalAmount is left unset, and its default counts as below zero: an order must state
         // both amounts.
         KvEventOrder e;
         e.kvSuitId = "s";
         e.kvCurrency = some(KvCurrency::EUR);
         e.paidAmount = 1;
         t.trackOrder(e, none);
       }},
      {"Failed to trackOrder", "kvEventOrder.kvCurrency is nullptr",
       [&](AnalyticsTracker& t) {
         // The amounts are missing here too, yet the message names the currency, so that check
         // comes before the one for the original amount.
         KvEventOrder e;
         e.kvSuitId = "s";
         t.trackOrder(e, none);
       }},
      {"Failed to trackPayment", "paidAmount = -1.000000 is invalid",
       [&](AnalyticsTracker& t) {
         KvEventPayment e;
         e.kvOrderId = "o";
         // The message prints the amount with six decimals, hence -1.000000.
         e.paidAmount = -1;
         t.trackPayment(e, none);
       }},
      {"Failed to trackPayment", "kvEventPayment.result is invalid",
       [&](AnalyticsTracker& t) {
         KvEventPayment e;
         e.kvOrderId = "o";
         // Cancelled is a valid KvResult, but a payment does not accept it.
         e.result = some(KvResult::Cancelled);
         t.trackPayment(e, none);
       }},
      {"Failed to trackUpdate", "invalid elapsed info",
       [&](AnalyticsTracker& t) {
         KvEventUpdate e;
         // A finished download with a result must also say how long it took.
         e.op = KvUpdateOp::DownloadEnd;
         e.result = some(KvUpdateResult::Success);
         t.trackUpdate(e, none);
       }},
      {"Failed to trackUpdate", "Unknown updateResultInfo info",
       [&](AnalyticsTracker& t) {
         KvEventUpdate e;
         // Unlike the update check accepted earlier, this operation cannot go without a result.
         e.op = KvUpdateOp::UpgrateEnd;
         t.trackUpdate(e, none);
       }},
      {"Failed to trackAppOpenNotification", "&appOpenNotification is nullptr",
       [&](AnalyticsTracker& t) { t.trackAppOpenNotification(nullptr, none); }},
      {"Failed to trackAppOpenNotification", "planType is emptry",
       [&](AnalyticsTracker& t) {
         KvAppOpenNotification n;
         // planType is left empty on purpose; planID alone is not enough.
         n.planID = "p";
         t.trackAppOpenNotification(&n, none);
       }},
      {"Failed to trackLogin", "Unknown user type [40]!",
       [&](AnalyticsTracker& t) {
         KvUser u;
         u.type = static_cast<KvUserType>(40);
         t.trackLogin(u, true, "", none);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      c.report(direct);
      ADD_FAILURE() << "no exception";
    } catch (const KvException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The capture starts after the direct call, so it holds the wrapper's output alone. gtest
    // allows one capture at a time, so it has to be read before the next turn of the loop.
    testing::internal::CaptureStdout();
    c.report(tracker());
    // The line names the report but not the reason; the reason is seen only by callers of the
    // implementation.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.failureLine) + "\n");
  }
  // A refused report must not count as pending, or the shutdown would post.
  EXPECT_EQ(impl().context().pendingRecords, 0);
  shutdownSharedTracker();
  EXPECT_EQ(posts(), 0u);
}

TEST_F(Tracker, CountingReportsWaitForAFlushAndCrashPostsOnlyWhatIsPending) {
  // Counting reports never post; the shutdown's flush sends them.
  createSharedTracker(config("Counting"));
  KvEventClick click;
  click.name = "a";
  KvEventTask task;
  task.name = "t";
  const KvContextProperties none;
  tracker().trackClick(click, none);
  tracker().trackTask(task, none);
  // Two for the click and one for the task.
  EXPECT_EQ(impl().context().pendingRecords, 3);  // the click counts twice
  EXPECT_EQ(posts(), 0u);
  shutdownSharedTracker();
  // Two records although three were pending: the double count weighs the click and does not send
  // it twice.
  EXPECT_EQ(records().size(), 2u);

  // A crash with nothing pending posts nothing, not even at shutdown.
  m_Collector.collector().Store().Clear();
  // The post counter is not reset with the store, so the quiet run is compared with this value and
  // not with 0.
  const size_t before = posts();
  createSharedTracker(config("Quiet"));
  tracker().trackCrash("c");
  shutdownSharedTracker();
  EXPECT_EQ(posts(), before);

  // A crash after a queued task posts both right away.
  createSharedTracker(config("Crashing"));
  tracker().trackTask(task, none);
  tracker().trackCrash("c");
  // The flush runs on another thread, so its records are waited for. The store was emptied above
  // and the quiet run added nothing, so two records can only be the task and the crash.
  ASSERT_TRUE(waitForRecords(2));
  EXPECT_EQ(records()[0]["event"].asString(), "KvEventTask");
  EXPECT_EQ(records()[1]["event"].asString(), "AppCrashed");
  shutdownSharedTracker();
  // The shutdown finds nothing left to send and must not repeat the two.
  EXPECT_EQ(records().size(), 2u);
}

TEST_F(Tracker, StartFailures) {
  const struct {
    const char* name;
    std::function<void(KvTrackerConfig&)> change;
    const char* message;
  } cases[] = {
      {"no name", [](KvTrackerConfig& c) { c.appName.clear(); c.appStore.clear(); }, "appName is empty"},
      {"no version", [](KvTrackerConfig& c) { c.appVersion.clear(); }, "appVersion is empty"},
      {"no store", [](KvTrackerConfig& c) { c.appStore.clear(); }, "appStore is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvTrackerConfig broken = config();
    c.change(broken);
    // Built directly, because createSharedTracker does not pass the failure on, as the part below
    // shows.
    AnalyticsTrackerImpl direct(broken);
    try {
      direct.init();
      ADD_FAILURE() << "no exception";
    } catch (const KvException& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.function(), "init");
    }
    // The settings are checked before anything is started, so a refused start leaves neither an
    // SDK instance nor a logger behind.
    EXPECT_FALSE(collect_sdk::Sdk::Exists());
    EXPECT_EQ(direct.getLogger(), nullptr);
  }

  // Published anyway: reports do nothing and, without a logger, print nothing.
  KvTrackerConfig nameless = config();
  nameless.appName.clear();
  createSharedTracker(nameless);
  ASSERT_NE(getSharedTracker(), nullptr);
  testing::internal::CaptureStdout();
  // An empty click would print its failure line on a started tracker; here it must stay silent, as
  // must the valid task after it.
  tracker().trackClick({}, KvContextProperties());
  KvEventTask task;
  task.name = "t";
  tracker().trackTask(task, KvContextProperties());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(tracker().getPrimaryDistinctId(), "");
  shutdownSharedTracker();
  EXPECT_EQ(posts(), 0u);

  // An unknown edition stops the start after the SDK: records go out without the
  // start-up super properties.
  KvTrackerConfig odd = config("Odd");
  // 2 is the value that editionText refuses.
  odd.edition = 2;
  createSharedTracker(odd);
  KvEventClick click;
  click.name = "x";
  tracker().trackClick(click, KvContextProperties());
  shutdownSharedTracker();
  const auto clicks = events("KvEventClick");
  ASSERT_EQ(clicks.size(), 1u);
  // kv_app_id is set at start-up after the edition, so it is missing, while $lib comes from the
  // SDK and is there.
  EXPECT_FALSE(clicks[0]["properties"].isMember("kv_app_id"));
  EXPECT_EQ(clicks[0]["properties"]["$lib"].asString(), "cpp");
}

TEST_F(Tracker, LocaleSuperPropertiesFollowSetLocale) {
  createSharedTracker(config());
  // The default locale depends on the machine, so the expectation is computed the same way the
  // tracker gets it.
  const KvLocaleValues user = localeValues("", kvsys::UserLocaleNames);
  KvEventClick click;
  const KvContextProperties none;
  // All three clicks are sent together at the shutdown, yet each must carry the locale that was
  // set when it was reported: the values are fixed at the report and not at the post.
  for (const char* name : {"start", "zh", "fallback"}) {
    if (std::string(name) == "zh") tracker().setLocale("zh_CN");
    // Without an underscore the text is no locale, so the third click returns to the user's
    // default and does not keep zh_CN.
    if (std::string(name) == "fallback") tracker().setLocale("nounderscore");
    click.name = name;
    tracker().trackClick(click, none);
  }
  shutdownSharedTracker();
  const auto clicks = events("KvEventClick");
  ASSERT_EQ(clicks.size(), 3u);
  const struct {
    std::string locale, language, country;
  } expected[] = {{user.locale, user.language, user.country}, {"zh_CN", "zh", "CN"},
                  {user.locale, user.language, user.country}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Json::Value& p = clicks[i]["properties"];
    EXPECT_EQ(p["kv_l10n_locale"].asString(), expected[i].locale);
    EXPECT_EQ(p["kv_l10n_language"].asString(), expected[i].language);
    EXPECT_EQ(p["kv_l10n_country"].asString(), expected[i].country);
    // Only the type is checked, because the width depends on the screen.
    EXPECT_TRUE(p["$screen_width"].isInt());
  }
}

TEST_F(Tracker, LogFileKeepsTrackedRecordsAndTheWrapperHidesIt) {
  createSharedTracker(config());
  ASSERT_NE(impl().getLogger(), nullptr);
  // Callers of the shared tracker get null; the logger is reachable through the implementation
  // only.
  EXPECT_EQ(tracker().getLogger(), nullptr);
  // The data folder already ends with a separator, so the file name is simply appended.
  EXPECT_EQ(impl().context().logFile, impl().context().dataDir + "App_KVSLog.txt");
  KvEventClick click;
  click.name = "logged";
  tracker().trackClick(click, KvContextProperties());
  std::vector<KvLogRecord> lines;
  // Read while the tracker is still running: the line is written with the report and does not wait
  // for a flush.
  impl().getLogger()->readRecords(lines, 0, 10);
  ASSERT_EQ(lines.size(), 1u);
  // The log names the kind, "Click", where the record sent to the collector says "KvEventClick".
  EXPECT_EQ(std::get<1>(lines[0]), "Click");
  EXPECT_EQ(kvtest::parseJson(std::get<2>(lines[0]))["kv_name"].asString(), "logged");
}

}  // namespace

namespace {

// Reports from several threads while the tracker is shut down: a report holds the
// tracker it took, flushes on their own threads finish before it is freed, and reports
// after the shutdown find no tracker. The sanitizers of the native build watch this.
TEST_F(Tracker, ShutdownWhileOtherThreadsReport) {
  createSharedTracker(config());
  std::atomic<int> made{0};
  std::vector<std::thread> reporters;
  for (int t = 0; t < 4; ++t) {
    // `made` is shared by reference, but t is copied because the loop changes it while the threads
    // run.
    reporters.emplace_back([&made, t] {
      KvEventTask task;
      task.name = "worker " + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        // Taken anew on every turn. The local pointer keeps the tracker alive until the end of the
        // turn even if the shutdown happens in between, and null afterwards ends the loop.
        const auto tracker = getSharedTracker();
        if (!tracker) break;
        KvContextProperties context;
        context.setProperty("kvc_ab", "IN", {KvEventType::Task});
        tracker->trackTask(task, context);
        // At i = 0, 50, 100 and 150 a crash is reported right after a task, so flushes are likely
        // to be under way when the shutdown comes.
        if (i % 50 == 0) tracker->trackCrash("c");
        ++made;
      }
    });
  }
  while (made < 100) std::this_thread::yield();
  shutdownSharedTracker();
  // Joined before the checks, so that `made` is final and no thread outlives the variable it
  // refers to.
  for (auto& r : reporters) r.join();
  EXPECT_EQ(getSharedTracker(), nullptr);
  EXPECT_GE(made.load(), 100);
  // A counted turn makes at most a task and a crash, hence twice the count. It is only an upper
  // limit, since reports around the shutdown may be lost.
  EXPECT_LE(records().size(), static_cast<size_t>(made.load()) * 2);
}

TEST(DataRoot, OverrideOrTheSystemFolder) {
  // The environment belongs to the whole process, so the value is put back at the end. The checks
  // are EXPECTs, which do not return early, so a failed one cannot skip that.
  const std::wstring saved = Utils::GetEnv(L"ZV_ANALYTICS_DATA_ROOT");
  // An empty value counts as no override.
  Utils::SetEnv(L"ZV_ANALYTICS_DATA_ROOT", L"");
#ifdef _WIN32
  // The (short) local application data folder, which exists.
  const std::string root = kvsys::DataRoot();
  EXPECT_FALSE(root.empty());
  EXPECT_TRUE(kvsys::DirectoryExists(root)) << root;
#endif
  Utils::SetEnv(L"ZV_ANALYTICS_DATA_ROOT", L"/elsewhere");
  // The override comes back exactly as it was given.
  EXPECT_EQ(kvsys::DataRoot(), "/elsewhere");
  Utils::SetEnv(L"ZV_ANALYTICS_DATA_ROOT", saved);
}

}  // namespace

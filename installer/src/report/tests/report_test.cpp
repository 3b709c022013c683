// The installer's reports: start-up values from the settings, the A/B label, a whole
// install run arriving at the collector in order, the crash reports, and analytics
// switched off.
#include "report/report.h"

#include "app/settings.h"
#include "report/tests/report_collector_fixture.h"
#include "analytics/tracker/AnalyticsTrackerImpl.h"

#include <thread>

using namespace korvel::analytics;

namespace {

// The module name is set here because it is what the tracker reports as kv_app_store; the install
// run below expects "ZelvanSetup.exe" there. The base class restores the whole settings object
// afterwards, so this change needs no undoing of its own.
class Reports : public zvtest::ReportsToCollector {
 protected:
  void SetUp() override {
    // The base call comes first: it saves the settings, and a module name written earlier would be
    // saved with them and survive the test.
    zvtest::ReportsToCollector::SetUp();
    Settings().m_ModuleName = L"ZelvanSetup.exe";
  }
};

// Uses a settings object of its own instead of Settings(), where the fixture has already put the
// collector's address. Only so can the first half see an empty AnalyticsUrl and the fallback
// address.
TEST_F(Reports, StartupValuesComeFromTheSettings) {
  InstallerSettings settings{InstallerSettings::Sources{}};
  settings.m_ModuleName = L"setup.exe";
  KvTrackerConfig config = AnalyticsStartupValues(settings);
  EXPECT_EQ(config.appName, "VARAruzaz.downloader");
  EXPECT_EQ(config.appVersion, "1.7.9");
  EXPECT_EQ(config.appStore, "setup.exe");
  EXPECT_EQ(config.dlAppName, "VARAruzaz");
  EXPECT_EQ(config.dlAppVersion, "");
  EXPECT_EQ(config.logFile, "");
  EXPECT_EQ(config.edition, 0);
  // Without an AnalyticsUrl the tracker posts to its own built-in collector.
  EXPECT_EQ(config.serverUrl, defaultServerUrl());

  // A suffix takes the place of ".downloader" in the application name. The two characters U+4E0B
  // and U+8F7D become three UTF-8 bytes each, E4 B8 8B and E8 BD BD.
  settings.m_DlAppNameSuffix = L"-\x4E0B\x8F7D";
  settings.m_DlAppVersion = L"2.0";
  settings.m_AnalyticsUrl = L"http://127.0.0.1:1/sa?project=pc";
  config = AnalyticsStartupValues(settings);
  EXPECT_EQ(config.appName, "VARAruzaz-\xE4\xB8\x8B\xE8\xBD\xBD");
  EXPECT_EQ(config.dlAppVersion, "2.0");
  EXPECT_EQ(config.serverUrl, "http://127.0.0.1:1/sa?project=pc");
}

// The key is matched exactly, so "ab" counts as absent. Of the labels, lower-case "in" and the
// empty one are refused, while "IN" and "Z9Z" pass.
TEST_F(Reports, AbLabelOnlyWhenPresentAndValid) {
  const struct {
    const char* name;
    ReportExtras extras;
    bool registered;
  } cases[] = {
      {"default", DefaultReportExtras(), true}, {"empty map", {}, false},
      {"other key", {{L"ab", L"IN"}}, false},    {"empty label", {{L"AB", L""}}, false},
      {"invalid label dropped", {{L"AB", L"in"}}, false}, {"Z9Z", {{L"AB", L"Z9Z"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvContextProperties properties;
    ApplyAbLabel(c.extras, {KvEventType::Task, KvEventType::Click}, properties);
    EXPECT_EQ(properties.getEventProperties(KvEventType::Task).size(), c.registered ? 1u : 0u);
    EXPECT_EQ(properties.getEventProperties(KvEventType::Click).size(), c.registered ? 1u : 0u);
    // View is not among the kinds passed in, so it must stay empty even when the label is valid.
    EXPECT_TRUE(properties.getEventProperties(KvEventType::View).empty());
  }
}

TEST_F(Reports, InstallRunArrivesInOrderAtShutdown) {
  StartAnalytics();
  ASSERT_NE(getSharedTracker(), nullptr);
  const ReportExtras ab = DefaultReportExtras();
  ReportClick(ab, L"立即安装");
  ReportView(ab);
  ReportTask(L"下载器启动", 0, L"", ab);
  ReportTask(L"开始下载大包", 0, L"", ab);
  // The HTTP client reports from its worker thread.
  std::thread([&] { ReportTask(L"下载失败原因", 0, L"1.获取文件大小的状态码为=0；", ab); }).join();
  // The join above has finished, so the failure record is already queued. Without it the order
  // compared below would depend on thread scheduling.
  ReportTask(L"大包下载完毕", 12.5f, L"", ab);
  ReportTask(L"安装成功", 20.25f, L"", ab);
  EXPECT_EQ(posts(), 0u);  // these reports only queue
  // Analytics is still on, so this flushes and drops the tracker. The records are read below
  // without waiting, which relies on the flush being complete on return.
  StopAnalytics();
  EXPECT_EQ(getSharedTracker(), nullptr);

  // An elapsed value of -1 marks the click and the view, which carry no task fields. The times
  // 12.5 and 20.25 are exact in binary, so they can be compared for equality after the trip
  // through float and JSON.
  const struct {
    const char* event;
    const char* nameKey;
    std::string name;
    double elapsed;
    std::string reason;
  } expected[] = {
      {"KvEventClick", "kv_name", Utils::WideToUtf8(L"立即安装"), -1, ""},
      {"KvEventView", "kv_name", Utils::WideToUtf8(L"安装中"), -1, ""},
      {"KvEventTask", "kv_task_name", Utils::WideToUtf8(L"下载器启动"), 0, ""},
      {"KvEventTask", "kv_task_name", Utils::WideToUtf8(L"开始下载大包"), 0, ""},
      {"KvEventTask", "kv_task_name", Utils::WideToUtf8(L"下载失败原因"), 0,
       Utils::WideToUtf8(L"1.获取文件大小的状态码为=0；")},
      {"KvEventTask", "kv_task_name", Utils::WideToUtf8(L"大包下载完毕"), 12.5, ""},
      {"KvEventTask", "kv_task_name", Utils::WideToUtf8(L"安装成功"), 20.25, ""},
  };
  const auto got = records();
  // Stops the test on a wrong count, because the loop uses the index of got to read expected.
  ASSERT_EQ(got.size(), std::size(expected));
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const Json::Value& p = got[i]["properties"];
    EXPECT_EQ(got[i]["event"].asString(), expected[i].event);
    EXPECT_EQ(p[expected[i].nameKey].asString(), expected[i].name);
    EXPECT_EQ(p["kvc_ab"].asString(), "IN");
    EXPECT_TRUE(p["$is_first_time"].asBool());
    EXPECT_EQ(p["kv_app_id"].asString(), "VARAruzaz.downloader");
    EXPECT_EQ(p["kv_app_store"].asString(), "ZelvanSetup.exe");
    EXPECT_EQ(p["kv_dlapp_id"].asString(), "VARAruzaz");
    // An empty downloaded-application version is left out of the record, not sent as an empty
    // string.
    EXPECT_FALSE(p.isMember("kv_dlapp_version"));
    if (expected[i].elapsed >= 0) {
      EXPECT_EQ(p["kv_task_elapsed"].asDouble(), expected[i].elapsed);
      EXPECT_EQ(p["kv_task_result"].asString(), "Success");
      // The reason follows the same rule: it is present only when the text is not empty. The
      // result reads "Success" even for the task that names a failure.
      EXPECT_EQ(p.isMember("kv_reason"), !expected[i].reason.empty());
      if (!expected[i].reason.empty()) {
        EXPECT_EQ(p["kv_reason"].asString(), expected[i].reason);
      }
    } else {
      EXPECT_FALSE(p.isMember("kv_task_result"));
    }
    if (std::string(expected[i].event) == "KvEventClick") {
      EXPECT_EQ(p["kv_click_type"].asString(), "Button");
    }
  }
}

TEST_F(Reports, CrashPostsWhatIsQueuedAtOnce) {
  StartAnalytics();
  ReportTask(L"崩溃退出", 0, L"", DefaultReportExtras());
  ReportCrash();
  // ReportCrash flushes but does not shut the tracker down, so the test waits for both records
  // before reading them; the queued task must precede the crash.
  ASSERT_TRUE(waitForRecords(2));
  const auto got = records();
  EXPECT_EQ(got[0]["properties"]["kv_task_name"].asString(), Utils::WideToUtf8(L"崩溃退出"));
  EXPECT_EQ(got[1]["event"].asString(), "AppCrashed");
  EXPECT_EQ(got[1]["properties"]["app_crashed_reason"].asString(), Utils::WideToUtf8(L"崩溃"));
  // ReportCrash takes no extras, so its record has no label.
  EXPECT_FALSE(got[1]["properties"].isMember("kvc_ab"));
}

TEST_F(Reports, DisabledAnalyticsMakesNoTrackerAndNoReport) {
  Settings().m_IsEnableAppSensors = false;
  StartAnalytics();
  EXPECT_EQ(getSharedTracker(), nullptr);
  ReportClick(DefaultReportExtras(), L"立即安装");
  ReportTask(L"安装成功", 1, L"", DefaultReportExtras());
  ReportCrash();
  StopAnalytics();
  EXPECT_EQ(posts(), 0u);
  // Sending nothing is not enough: a disabled run must not create this file either.
  EXPECT_FALSE(Utils::FileExists(m_Dir.file(L"KVLocal")));
}

TEST_F(Reports, SwitchedOffAfterStartStopsReportsAndKeepsTheTracker) {
  StartAnalytics();
  // A raw pointer is enough for the identity check below and keeps the test from becoming another
  // owner of the tracker.
  AnalyticsTracker* const tracker = getSharedTracker().get();
  ASSERT_NE(tracker, nullptr);
  ReportClick(DefaultReportExtras(), L"立即安装");
  Settings().m_IsEnableAppSensors = false;
  ReportClick(DefaultReportExtras(), L"自定义安装");
  StopAnalytics();
  EXPECT_EQ(getSharedTracker().get(), tracker);  // lives on until the process ends
  // StopAnalytics left the tracker alone, so the test shuts it down itself. That delivers the
  // first click, queued while analytics was on; the second was dropped when it was reported.
  shutdownSharedTracker();
  const auto got = records();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["properties"]["kv_name"].asString(), Utils::WideToUtf8(L"立即安装"));
}

}  // namespace

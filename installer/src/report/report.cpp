/*
 * Fills analytics events from the installer's wide strings, converted to UTF-8, and passes them to
 * one shared tracker. StartAnalytics has to come before the first report and StopAnalytics after
 * the last. Each report fetches the tracker first and returns without effect when there is none,
 * so callers need not check whether analytics is on.
 */
#include "report.h"

#include "app/settings.h"
#include "analytics/tracker/AnalyticsTracker.h"
#include "base/text.h"

using namespace korvel::analytics;

namespace {

// The tracker to report to, held for the length of one report; null while analytics
// is off or no tracker exists.
std::shared_ptr<AnalyticsTracker> ReportTracker() {
  if (!Settings().m_IsEnableAppSensors) return nullptr;
  return getSharedTracker();
}

}  // namespace

KvTrackerConfig AnalyticsStartupValues(const InstallerSettings& settings) {
  KvTrackerConfig config;
  // The name goes out twice: here with the suffix, and in dlAppName without it.
  config.appName = Utils::WideToUtf8(settings.m_AppName + settings.m_DlAppNameSuffix);
  config.appVersion = Utils::WideToUtf8(settings.m_AppVersion);
  config.appStore = Utils::WideToUtf8(settings.m_ModuleName);
  config.dlAppName = Utils::WideToUtf8(settings.m_AppName);
  config.dlAppVersion = Utils::WideToUtf8(settings.m_DlAppVersion);
  config.edition = 0;
  config.serverUrl = Utils::WideToUtf8(settings.m_AnalyticsUrl);
  return config;
}

void StartAnalytics() {
  if (!Settings().m_IsEnableAppSensors) return;
  createSharedTracker(AnalyticsStartupValues(Settings()));
}

void StopAnalytics() {
  if (Settings().m_IsEnableAppSensors) shutdownSharedTracker();
}

// Adds the label stored under "AB" to the properties, for the given event kinds only. Without that
// entry the properties stay as they are.
void ApplyAbLabel(const ReportExtras& extras, const std::vector<KvEventType>& kinds,
                  KvContextProperties& properties) {
  const auto it = extras.find(L"AB");
  if (it == extras.end()) return;
  const std::string label = Utils::WideToUtf8(it->second);
  // A label that breaks the rule is dropped and the report goes out without it.
  try {
    // The check keeps invalid labels out, and the catch covers a throwing call, so a bad label
    // cannot cost the caller its report.
    if (isValidABValue(label)) properties.setProperty("kvc_ab", label, kinds);
  } catch (const std::exception&) {
  }
}

void ReportTask(const std::wstring& taskName, float elapsedSeconds, const std::wstring& reason,
                ReportExtras extras) {
  // The shared pointer keeps the tracker alive until the report is handed over, even if the shared
  // one is shut down meanwhile.
  const auto tracker = ReportTracker();
  if (!tracker) return;
  KvContextProperties properties;
  ApplyAbLabel(extras, {KvEventType::Task}, properties);
  KvEventTask task;
  task.name = Utils::WideToUtf8(taskName);
  task.reason = Utils::WideToUtf8(reason);
  task.elapsed = std::make_shared<float>(elapsedSeconds);
  // The result is Success for every task; what else there is to tell goes into the reason text.
  task.result = std::make_shared<KvResult>(KvResult::Success);
  tracker->trackTask(task, properties);
}

void ReportClick(ReportExtras extras, const std::wstring& buttonText) {
  const auto tracker = ReportTracker();
  if (!tracker) return;
  KvContextProperties properties;
  ApplyAbLabel(extras, {KvEventType::Click}, properties);
  KvEventClick click;
  click.name = Utils::WideToUtf8(buttonText);
  click.clickType = KvClickType::Button;
  tracker->trackClick(click, properties);
}

void ReportView(ReportExtras extras) {
  const auto tracker = ReportTracker();
  if (!tracker) return;
  KvContextProperties properties;
  ApplyAbLabel(extras, {KvEventType::View}, properties);
  KvEventView view;
  view.name = Utils::WideToUtf8(L"安装中");
  tracker->trackView(view, properties);
}

// Takes no extras, so a crash report carries no AB label.
void ReportCrash() {
  const auto tracker = ReportTracker();
  if (!tracker) return;
  tracker->trackCrash(Utils::WideToUtf8(L"崩溃"));
}

// The installer's analytics reports. Each function does nothing while analytics is
// switched off in the settings or no shared tracker exists; none of them throws.
// Task, click and view reports only queue their record; the crash report flushes.
#pragma once

#include "analytics/tracker/AnalyticsTracker.h"

#include <map>
#include <string>
#include <vector>

class InstallerSettings;

// The one entry is "AB": the test-group label ("IN" unless the settings say otherwise).
using ReportExtras = std::map<std::wstring, std::wstring>;
inline ReportExtras DefaultReportExtras() { return {{L"AB", L"IN"}}; }

// Builds the tracker's start-up values from the settings and creates the shared
// tracker, when analytics is switched on.
void StartAnalytics();
// The shutdown at exit (final flush of the queued records), when analytics is still
// switched on; otherwise the tracker lives until the process ends.
void StopAnalytics();
// The tracker's start-up values for these settings (names and versions as UTF-8; the
// collector address from the settings' AnalyticsUrl).
korvel::analytics::KvTrackerConfig AnalyticsStartupValues(const InstallerSettings& settings);
// Registers the "AB" entry of extras as "kvc_ab" for the given kinds when it is a valid
// label; without the entry, or with an invalid label, nothing is registered.
void ApplyAbLabel(const ReportExtras& extras, const std::vector<korvel::analytics::KvEventType>& kinds,
                  korvel::analytics::KvContextProperties& properties);
void ReportTask(const std::wstring& taskName, float elapsedSeconds, const std::wstring& reason,
                ReportExtras extras);
void ReportClick(ReportExtras extras, const std::wstring& buttonText);
void ReportView(ReportExtras extras);
void ReportCrash();

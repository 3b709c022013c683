// The installer's analytics reports. Each function does nothing while analytics is
// switched off in the settings or no shared tracker exists; none of them throws.
// Task, click and view reports only queue their record; the crash report flushes.
#pragma once

#include <map>
#include <string>

// The one entry is "AB": the test-group label ("IN" unless the settings say otherwise).
using ReportExtras = std::map<std::wstring, std::wstring>;
inline ReportExtras DefaultReportExtras() { return {{L"AB", L"IN"}}; }

// Builds the tracker's start-up values from the settings and creates the shared
// tracker, when analytics is switched on.
void StartAnalytics();
void ReportTask(const std::wstring& taskName, float elapsedSeconds, const std::wstring& reason,
                ReportExtras extras);
void ReportClick(ReportExtras extras, const std::wstring& buttonText);
void ReportView(ReportExtras extras);
void ReportCrash();

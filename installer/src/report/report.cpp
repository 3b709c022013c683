#include "report.h"

#include "app/settings.h"

// The tracker library joins in here: until a shared tracker exists every report finds
// none and is dropped, as it is before StartAnalytics and after shutdown.
void StartAnalytics() {}
void ReportTask(const std::wstring&, float, const std::wstring&, ReportExtras) {}
void ReportClick(ReportExtras, const std::wstring&) {}
void ReportView(ReportExtras) {}
void ReportCrash() {}

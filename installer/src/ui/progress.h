// The progress page's arithmetic: one bar for the whole job, the download filling the
// share `scale` of it (DownloadScale, 0.7 by default) and the package's installation the
// rest, and the text above the bar.
//
// Every step is rounded to double precision before the next one: truncation makes the
// last bit visible (0.1 x 0.7 x 100 is 6.999... and shows 6), and the 32-bit build's
// x87 unit would otherwise carry extended precision between steps and show 7.
#pragma once

#include <cstdint>
#include <string>

// truncate(value x scale x 100) for a download progress value (fraction done).
int DownloadPercent(double value, double scale);
// The value within 0-1: below 0 and NaN give 0, above 1 gives 1.
double ClampFraction(double value);
// The install fraction after one more install progress event: at least 0.15 more than
// before until 0.95, or the reported value (clamped to 0-1) when that is larger; never
// less than before. A value that is not a finite number leaves the fraction as it is.
double NextInstallFraction(double fraction, double value);
// truncate(((1 - scale) x fraction + scale) x 100), the fraction clamped to 0-1.
int InstallPercent(double fraction, double scale);

// Downloads that have run longer than this get the patient variant of the text.
constexpr uint32_t kLongDownloadMs = 60000;

// The format for the progress text: the label's user-data text when it has one (and it
// is a format with exactly one integer conversion); else the patient variant once a
// download has started (downloadTimed) more than kLongDownloadMs ago; else the usual one.
// Both variants come in the loaded language (texts 114 and 116) when that has them as a
// format with one integer conversion, else in the built-in Simplified Chinese.
std::wstring ProgressFormat(const std::wstring& userData, bool downloadTimed, uint32_t msSinceDownloadStart);
// The percent printed with the format into a buffer of 250 characters; empty when the
// format is not usable or the text does not fit.
std::wstring ProgressText(const std::wstring& format, int percent);
// The usual format (text 114), as ProgressFormat takes it.
std::wstring UsualProgressFormat();

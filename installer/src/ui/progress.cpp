#include "ui/progress.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cwchar>

#include "ui/program_texts.h"
#include "ui/sequence_frame.h"

namespace {

constexpr size_t kTextBufferSize = 250;

// Stored and read back: the value rounded to a double, whatever the unit computed in.
double Rounded(double value) {
  volatile double stored = value;
  return stored;
}

// A scale from the command line is any finite number, so the product may leave the int
// range; the bar clamps what it is given anyway.
int Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// A translated format that is not one integer conversion would print nothing or worse:
// the built-in format stands in.
std::wstring FormatText(ProgramTextId id) {
  const std::wstring format = TextOf(id);
  return IsSingleIntegerPattern(format) ? format : BuiltInText(id);
}

}  // namespace

int DownloadPercent(double value, double scale) {
  return Truncate(Rounded(Rounded(value * scale) * 100.0));
}

double ClampFraction(double value) {
  if (!(value > 0.0)) return 0.0;  // NaN too
  return value < 1.0 ? value : 1.0;
}

double NextInstallFraction(double fraction, double value) {
  fraction = ClampFraction(fraction);
  // What is not a finite number says nothing about the installation.
  if (!std::isfinite(value)) return fraction;
  const double stepped = Rounded(fraction + 0.15);
  const double capped = stepped < 0.95 ? stepped : 0.95;
  const double next = std::max(capped, ClampFraction(value));
  // Past 0.95 the step's cap is below the fraction: the bar never goes back.
  return std::max(next, fraction);
}

int InstallPercent(double fraction, double scale) {
  const double installShare = Rounded(1.0 - scale);
  const double done = Rounded(Rounded(installShare * ClampFraction(fraction)) + scale);
  return Truncate(Rounded(done * 100.0));
}

std::wstring ProgressFormat(const std::wstring& userData, bool downloadTimed, uint32_t msSinceDownloadStart) {
  if (!userData.empty() && IsSingleIntegerPattern(userData)) return userData;
  if (downloadTimed && msSinceDownloadStart > kLongDownloadMs) return FormatText(kTextLongProgressFormat);
  return FormatText(kTextProgressFormat);
}

std::wstring UsualProgressFormat() { return FormatText(kTextProgressFormat); }

std::wstring ProgressText(const std::wstring& format, int percent) {
  if (!IsSingleIntegerPattern(format)) return {};
  wchar_t buffer[kTextBufferSize];
  const int written = std::swprintf(buffer, kTextBufferSize, format.c_str(), percent);
  if (written < 0 || static_cast<size_t>(written) >= kTextBufferSize) return {};
  return std::wstring(buffer, static_cast<size_t>(written));
}

#include "KvText.h"

#include "analytics/sdk/sdk_system.h"
#include "analytics/sdk/validation.h"
#include "base/text.h"

#include <chrono>
#include <cstdio>

namespace korvel::analytics {

// The same rule as the SDK's check of string values, so a text the rule keeps is never
// refused there.
bool isAcceptedUtf8(const std::string& text) { return collect_sdk::IsValidUtf8Text(text); }

std::string toUtf8Text(const std::string& text) {
  if (text.empty() || isAcceptedUtf8(text)) return text;
  return Utils::WideToUtf8(Utils::AnsiToWide(text));
}

void splitTimeValue(int64_t value, int64_t& seconds, int& milliseconds) {
  if (value >= kMillisecondThreshold) {
    seconds = value / 1000;
    milliseconds = static_cast<int>(value % 1000);
  } else {
    seconds = value;
    milliseconds = 0;
  }
}

std::string formatLocalTime(int64_t seconds, int milliseconds) {
  // The SDK's conversion, so both write a date-time the same way (1970-01-01 00:00:00
  // when the system cannot convert it).
  collect_sdk::LocalTimeParts t{1970, 1, 1, 0, 0, 0};
  collect_sdk::LocalTimeOf(seconds, t);
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
           t.minute, t.second, milliseconds);
  return text;
}

std::string formatTimeValue(int64_t value) {
  int64_t seconds = 0;
  int ms = 0;
  splitTimeValue(value, seconds, ms);
  return formatLocalTime(seconds, ms);
}

int64_t nowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace korvel::analytics

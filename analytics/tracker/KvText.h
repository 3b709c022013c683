// Text helpers of the tracker library: the rule by which every incoming text becomes
// UTF-8, and the local-time text used for date-time values.
#pragma once

#include <cstdint>
#include <string>

namespace korvel::analytics {

// True when the bytes form text the library takes as it is: tab, line feed, carriage
// return, printable ASCII and well-formed UTF-8 sequences; other control bytes, 127 and
// a sequence cut off by the end make it false. An empty text is valid.
bool isAcceptedUtf8(const std::string& text);

// The text rule: accepted UTF-8 stays as it is; anything else is read in the system's
// ANSI code page and converted to UTF-8.
std::string toUtf8Text(const std::string& text);

// Milliseconds since 1970 for values of at least 157789440000, seconds otherwise.
constexpr int64_t kMillisecondThreshold = 157789440000LL;
void splitTimeValue(int64_t value, int64_t& seconds, int& milliseconds);

// "%04d-%02d-%02d %02d:%02d:%02d.%03d" in local time.
std::string formatLocalTime(int64_t seconds, int milliseconds);
std::string formatTimeValue(int64_t value);

// Current system time in milliseconds since 1970.
int64_t nowMilliseconds();

}  // namespace korvel::analytics

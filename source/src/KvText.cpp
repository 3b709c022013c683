/*
 * Normalises text to UTF-8 and turns numeric time values into local time strings. toUtf8Text
 * relies on isAcceptedUtf8 to decide whether a conversion is needed; formatTimeValue runs
 * splitTimeValue and then formatLocalTime.
 */
#include "KvText.h"

#include "kv_system.h"
#include "utils/text.h"

#include <chrono>
#include <cstdio>

namespace korvel::analytics {

// Walks one sequence at a time: the lead byte sets how many bytes follow and which range the
// second may take. The narrowed ranges reject overlong forms (after 224 and 240), surrogates
// (after 237) and values above U+10FFFF (after 244). Control characters other than tab, line feed
// and carriage return are refused too.
bool isAcceptedUtf8(const std::string& text) {
  const size_t n = text.size();
  size_t i = 0;
  // False past the end of the text, so a sequence cut short is rejected.
  auto in = [&](size_t at, unsigned lo, unsigned hi) {
    if (at >= n) return false;
    const unsigned b = static_cast<unsigned char>(text[at]);
    return b >= lo && b <= hi;
  };
  while (i < n) {
    const unsigned b = static_cast<unsigned char>(text[i]);
    size_t follow = 0;
    unsigned secondLo = 0x80, secondHi = 0xBF;
    if (b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 126)) {
      ++i;
      continue;
    } else if (b >= 194 && b <= 223) {
      follow = 1;
    } else if (b == 224) {
      follow = 2, secondLo = 160;
    } else if ((b >= 225 && b <= 236) || b == 238 || b == 239) {
      follow = 2;
    } else if (b == 237) {
      follow = 2, secondHi = 159;
    } else if (b == 240) {
      follow = 3, secondLo = 144;
    } else if (b >= 241 && b <= 243) {
      follow = 3;
    } else if (b == 244) {
      follow = 3, secondHi = 143;
    } else {
      return false;
    }
    if (!in(i + 1, secondLo, secondHi)) return false;
    for (size_t k = 2; k <= follow; ++k)
      if (!in(i + k, 0x80, 0xBF)) return false;
    i += follow + 1;
  }
  return true;
}

std::string toUtf8Text(const std::string& text) {
  // Text that fails the check is taken to be in the ANSI code page.
  if (text.empty() || isAcceptedUtf8(text)) return text;
  return Utils::WideToUtf8(Utils::AnsiToWide(text));
}

// Values below the threshold, negative ones included, count as whole seconds. From the threshold
// on, 1700000000250 splits into 1700000000 and 250.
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
  kvsys::LocalTime t{};
  kvsys::ToLocalTime(seconds, t);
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

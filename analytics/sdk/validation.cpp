/*
 * Checks text, names and ids before they go into a record, and prints messages about them. The
 * Check functions share one convention: an empty string means accepted, and anything else is the
 * finished message, which the caller can hand to ReportError. Nothing here keeps state, and all
 * lengths are counted in bytes, not characters.
 */
#include "analytics/sdk/validation.h"

#include <cstdio>

namespace collect_sdk {

namespace {

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool IsValidUtf8Text(const std::string& text) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // Bytes below 0x80 stand alone, so they are judged here and never reach the lead-byte table.
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return false;
      ++i;
      continue;
    }
    size_t extra = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    // The lead byte fixes the length and narrows the second byte. 0xC0 and 0xC1 could only start
    // overlong forms. After 0xE0 a second byte under 0xA0 would be overlong, after 0xED one above
    // 0x9F would be a surrogate, and after 0xF4 one above 0x8F would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c == 0xE0) {
      extra = 2, lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      extra = 2;
    } else if (c == 0xED) {
      extra = 2, hi = 0x9F;
    } else if (c == 0xF0) {
      extra = 3, lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      extra = 3;
    } else if (c == 0xF4) {
      extra = 3, hi = 0x8F;
    } else {
      return false;
    }
    // i < n keeps this subtraction from wrapping. A text ending in E2 82 has 1 byte left where 2
    // are needed, so it fails before any read past the end.
    if (n - i - 1 < extra) return false;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    if (second < lo || second > hi) return false;
    for (size_t k = 2; k <= extra; ++k) {
      const unsigned char b = static_cast<unsigned char>(text[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += extra + 1;
  }
  return true;
}

std::string CheckStringValue(const std::string& key, const std::string& value) {
  if (value.size() > kMaxStringBytes) {
    return "String property '" + key + "' is too long, value: " + value;
  }
  if (!IsValidUtf8Text(value)) {
    return "String property '" + key + "' is not valid UTF-8 string, value: " + value;
  }
  return {};
}

std::string CheckVariableName(const char* what, const std::string& name) {
  if (name.empty() || name.size() > kMaxKeyBytes) {
    return std::string("The ") + what + " is empty or too long, max length is 100";
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // A digit passes only after the first position: "a1" is accepted, "1a" is not.
    const bool ok = IsAsciiLetter(c) || c == '$' || c == '_' || (i > 0 && c >= '0' && c <= '9');
    if (!ok) return std::string("The ") + what + " need to be a valid variable name.";
  }
  return {};
}

std::string CheckId(const char* what, const std::string& id) {
  if (id.empty()) return std::string("The ") + what + " is empty.";
  if (id.size() > kMaxIdBytes) {
    return std::string("The ") + what + " is too long, max length is 255.";
  }
  return {};
}

void ReportError(const std::string& message) {
  // One write per line so lines from several threads do not interleave.
  std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace collect_sdk

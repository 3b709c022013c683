/*
 * Encodes text one byte at a time, so a multi-byte UTF-8 character becomes several escapes: the
 * bytes C3 A9 give "%C3%A9".
 */
#include "percent_encoding.h"

namespace Utils {

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    // Where char is signed, c >> 4 on a negative value would index outside kHex.
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace Utils

/*
 * Converts attribute strings into colours, numbers, rectangles, sizes, flags and name/value pairs.
 * ParseRect and ParseSize read their numbers through ParseInts, which uses ParseInt for each one,
 * and then clamp them so that later layout sums stay in range. ParseColor and ParseInt write their
 * output only on success, so a caller's default survives bad text.
 */
#include "toolkit/core/attributes.h"

#include <cwctype>

namespace zvui {

namespace {
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}
}  // namespace

bool ParseColor(const std::wstring& text, Color* out) {
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  if (i < text.size() && text[i] == L'#') ++i;
  uint32_t value = 0;
  size_t digits = 0;
  // Reading stops after eight digits or at the first non-hex character, and what follows is
  // ignored. Six digits get full alpha: "#FF8000" gives 0xFFFF8000.
  for (; i < text.size() && HexDigit(text[i]) >= 0 && digits < 8; ++i, ++digits) {
    value = (value << 4) | static_cast<uint32_t>(HexDigit(text[i]));
  }
  if (digits != 6 && digits != 8) return false;
  if (digits == 6) value |= 0xFF000000u;
  *out = value;
  return true;
}

bool ParseInt(const std::wstring& text, int* out) {
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  long long value = 0;
  size_t start = i;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    // Once the value reaches the int maximum no more digits are added, so a long run of digits
    // cannot overflow the 64-bit value. "99999999999" ends as 2147483647, and with a minus sign as
    // -2147483647.
    if (value < 0x7FFFFFFF) value = value * 10 + (text[i] - L'0');
  }
  if (i == start) return false;
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  *out = static_cast<int>(negative ? -value : value);
  return true;
}

namespace {
// Up to n integers separated by single non-digit characters (spaces are skipped).
int ParseInts(const std::wstring& text, int* values, int n) {
  int count = 0;
  size_t i = 0;
  while (count < n && i < text.size()) {
    while (i < text.size() && text[i] == L' ') ++i;
    size_t end = i;
    if (end < text.size() && (text[end] == L'-' || text[end] == L'+')) ++end;
    while (end < text.size() && text[end] >= L'0' && text[end] <= L'9') ++end;
    int v = 0;
    if (!ParseInt(text.substr(i, end - i), &v)) break;
    values[count++] = v;
    i = end;
    while (i < text.size() && text[i] == L' ') ++i;
    if (i < text.size()) ++i;  // the separator
  }
  return count;
}
}  // namespace

// Takes 64 bits so that callers can pass a running sum without narrowing it first: 20000000
// becomes 16777216.
int ClampCoordinate(long long value) {
  return static_cast<int>(value < -kMaxCoordinate ? -kMaxCoordinate : value > kMaxCoordinate ? kMaxCoordinate : value);
}

Rect ClampCoordinates(const Rect& r) {
  return Rect(ClampCoordinate(r.left), ClampCoordinate(r.top), ClampCoordinate(r.right), ClampCoordinate(r.bottom));
}

Rect ParseRect(const std::wstring& text) {
  int v[4] = {0, 0, 0, 0};
  ParseInts(text, v, 4);
  return ClampCoordinates(Rect(v[0], v[1], v[2], v[3]));
}

Size ParseSize(const std::wstring& text) {
  int v[2] = {0, 0};
  ParseInts(text, v, 2);
  return Size{ClampCoordinate(v[0]), ClampCoordinate(v[1])};
}

std::wstring ToLowerAscii(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

// For a="1" b='2' the result is (a, 1) and (b, 2). The closing quote must match the opening one,
// so the other kind may appear inside a value. Pairs read before an incomplete one are kept.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(const std::wstring& list) {
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == L' ') ++i;
    size_t eq = list.find(L'=', i);
    if (eq == std::wstring::npos) break;
    size_t q = eq + 1;
    if (q >= list.size() || (list[q] != L'"' && list[q] != L'\'')) break;
    size_t end = list.find(list[q], q + 1);
    if (end == std::wstring::npos) break;
    pairs.emplace_back(list.substr(i, eq - i), list.substr(q + 1, end - q - 1));
    i = end + 1;
  }
  return pairs;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) { return ToLowerAscii(a) == ToLowerAscii(b); }

bool ParseBool(const std::wstring& text) { return EqualsNoCase(text, L"true"); }

}  // namespace zvui

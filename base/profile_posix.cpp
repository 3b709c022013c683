// A small INI reader and writer with the private-profile semantics that the installer
// relies on; files are UTF-8.
#include "profile.h"

#include "text.h"

#include <cwctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace Utils {
namespace {

// For an all-blank string b reaches e and the result is empty; comparing b with e first keeps both
// scans inside the string.
std::wstring Trim(const std::wstring& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::iswspace(s[b])) ++b;
  while (e > b && std::iswspace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// A missing file gives no lines and *exists false, which lets WriteIniString start from an empty
// list.
std::vector<std::wstring> ReadLines(const std::wstring& path, bool* exists) {
  std::ifstream in(WideToUtf8(path), std::ios::binary);
  *exists = static_cast<bool>(in);
  std::vector<std::wstring> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode keeps the "\r" of a CRLF ending. It has to go here, or WriteIniString would
    // write it a second time.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Utf8ToWide(line));
  }
  return lines;
}

// Index of the "[section]" line, or -1.
long FindSection(const std::vector<std::wstring>& lines, const std::wstring& section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::wstring t = Trim(lines[i]);
    if (t.size() >= 2 && t.front() == L'[' && t.back() == L']' &&
        SameName(Trim(t.substr(1, t.size() - 2)), section))
      return static_cast<long>(i);
  }
  return -1;
}

// Looser than the test in FindSection: an unclosed "[abc" ends the section before it but cannot
// itself be found by name.
bool IsSectionLine(const std::wstring& line) {
  const std::wstring t = Trim(line);
  return !t.empty() && t.front() == L'[';
}

// Index of the key's line inside the section starting at sectionLine, or -1.
long FindKey(const std::vector<std::wstring>& lines, long sectionLine, const std::wstring& key,
             std::wstring* value) {
  // Stops at the next header, so a key of the same name in a later section is not seen; within the
  // section the first match wins.
  for (size_t i = sectionLine + 1; i < lines.size() && !IsSectionLine(lines[i]); ++i) {
    // The first "=" splits the line, so "url=a=b" has the value "a=b". A line ";key=1" has the
    // name ";key" and does not match "key".
    const size_t eq = lines[i].find(L'=');
    if (eq == std::wstring::npos) continue;
    if (SameName(Trim(lines[i].substr(0, eq)), key)) {
      if (value) *value = Trim(lines[i].substr(eq + 1));
      return static_cast<long>(i);
    }
  }
  return -1;
}

// value is written only when the key is found, so callers supply the default themselves.
bool Lookup(const std::wstring& section, const std::wstring& key, const std::wstring& path,
            std::wstring* value) {
  bool exists = false;
  const auto lines = ReadLines(path, &exists);
  const long s = exists ? FindSection(lines, section) : -1;
  return s >= 0 && FindKey(lines, s, key, value) >= 0;
}

}  // namespace

std::wstring ReadIniString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& defaultValue, const std::wstring& path,
                               size_t capacity) {
  std::wstring value;
  if (!Lookup(section, key, path, &value)) value = defaultValue;
  // This runs on the default as well, so a quoted default also loses its quotes. The size test
  // keeps a lone quote from counting as both ends.
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  // Must come before the next line, where capacity - 1 would wrap around for 0.
  if (capacity == 0) return {};
  if (value.size() > capacity - 1) value.resize(capacity - 1);
  return value;
}

int ReadIniInt(const std::wstring& section, const std::wstring& key, int defaultValue,
                   const std::wstring& path) {
  std::wstring value;
  // Lookup keeps the quotes, so a quoted number stops at its first character and reads as 0.
  if (!Lookup(section, key, path, &value)) return defaultValue;
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == L'-' || value[i] == L'+')) negative = value[i++] == L'-';
  long long n = 0;
  while (i < value.size() && value[i] >= L'0' && value[i] <= L'9') {
    n = n * 10 + (value[i++] - L'0');
    // The cap keeps n from overflowing on long runs of digits. Without a minus sign, 4294967295
    // and anything larger returns -1.
    if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;
  }
  return static_cast<int>(static_cast<unsigned>(negative ? -n : n));
}

// Reads the whole file, replaces or adds one line and writes everything back. The other lines keep
// their order, and each line ends in CRLF afterwards.
bool WriteIniString(const std::wstring& section, const std::wstring& key,
                        const std::wstring& value, const std::wstring& path) {
  bool exists = false;
  auto lines = ReadLines(path, &exists);
  long s = FindSection(lines, section);
  if (s < 0) {
    lines.push_back(L"[" + section + L"]");
    s = static_cast<long>(lines.size()) - 1;
  }
  const std::wstring entry = key + L"=" + value;
  const long k = FindKey(lines, s, key, nullptr);
  if (k >= 0) {
    lines[k] = entry;
  } else {
    // A new key goes after the section's last non-blank line, so the blank lines before the next
    // header stay where they are.
    size_t end = s + 1;
    while (end < lines.size() && !IsSectionLine(lines[end])) ++end;
    while (end > static_cast<size_t>(s + 1) && Trim(lines[end - 1]).empty()) --end;
    lines.insert(lines.begin() + end, entry);
  }
  // Opening with trunc empties the file, so the lines have to be in memory by now.
  std::ofstream out(WideToUtf8(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const auto& line : lines) out << WideToUtf8(line) << "\r\n";
  return static_cast<bool>(out);
}

}  // namespace Utils

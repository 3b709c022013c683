/*
 * Splits a line in two phases, because the program name follows simpler rules than the arguments
 * after it. The other direction reads the process's own null-separated arguments, converts each
 * from UTF-8 and joins them with blanks into one such line.
 */
#include "cmdline.h"

#include "text.h"

#include <fstream>
#include <sstream>

namespace Utils {

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> out;
  size_t i = 0;
  const size_t n = line.size();
  // The program name ends at the next blank, or at the closing quote; no escapes.
  {
    std::wstring arg;
    if (i < n && line[i] == L'"') {
      ++i;
      while (i < n && line[i] != L'"') arg += line[i++];
      if (i < n) ++i;
    } else {
      while (i < n && line[i] != L' ' && line[i] != L'\t') arg += line[i++];
    }
    // An empty line gives an empty list, while a line that starts with a blank gives an empty
    // program name.
    if (n == 0) return out;
    out.push_back(arg);
  }
  for (;;) {
    while (i < n && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= n) break;
    std::wstring arg;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      if (line[i] == L'\\') {
        size_t slashes = 0;
        while (i < n && line[i] == L'\\') { ++slashes; ++i; }
        if (i < n && line[i] == L'"') {
          // Three backslashes before a quote give one backslash and a literal quote; two give one
          // backslash and leave the quote to the next pass as an unescaped one.
          arg.append(slashes / 2, L'\\');
          if (slashes % 2) { arg += L'"'; ++i; }
        } else {
          arg.append(slashes, L'\\');
        }
      } else if (line[i] == L'"') {
        ++i;
        // Quoting stays on after a doubled quote, so "a""b c" is the single argument a"b c.
        if (quoted && i < n && line[i] == L'"') { arg += L'"'; ++i; }  // "" inside quotes
        else quoted = !quoted;
      } else {
        arg += line[i++];
      }
    }
    // Added even when empty, so a lone "" still counts as an argument.
    out.push_back(arg);
  }
  return out;
}

std::wstring GetProcessCommandLine() {
  // Rebuild a Windows-style line from /proc, quoting arguments that hold blanks.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string raw = ss.str();
  std::wstring line;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    // Without a final null the last argument runs to the end of the data, and start then passes it
    // and ends the loop.
    if (end == std::string::npos) end = raw.size();
    std::wstring arg = Utf8ToWide(raw.substr(start, end - start));
    if (!line.empty()) line += L' ';
    if (arg.find_first_of(L" \t") != std::wstring::npos) line += L"\"" + arg + L"\"";
    else line += arg;
    start = end + 1;
  }
  return line;
}

}  // namespace Utils

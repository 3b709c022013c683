#include "status_protocol.h"

#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>

std::vector<std::string> StatusLineAssembler::Feed(const char* bytes, size_t count) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == '\n') {
      lines.push_back(std::move(m_Tail));
      m_Tail.clear();
      m_Overlong = false;
    } else if (c == '\0') {
      // A stray NUL carries no text; what follows it still does.
    } else if (m_Tail.size() < kMaxLineBytes) {
      m_Tail.push_back(c);
    } else {
      m_Overlong = true;
    }
  }
  return lines;
}

bool StatusLineAssembler::Finish(std::string& line) {
  const bool any = !m_Tail.empty() || m_Overlong;
  line = std::move(m_Tail);
  m_Tail.clear();
  m_Overlong = false;
  return any;
}

namespace StatusProtocol {

// "a\nb\n" gives "a", "b" and an empty last line; an empty chunk gives one empty line, so the
// result is never empty.
std::vector<std::wstring> SplitLines(const std::wstring& chunk) {
  std::vector<std::wstring> lines;
  size_t begin = 0;
  for (;;) {
    const size_t end = chunk.find(L'\n', begin);
    if (end == std::wstring::npos) {
      lines.push_back(chunk.substr(begin));
      return lines;
    }
    lines.push_back(chunk.substr(begin, end - begin));
    begin = end + 1;
  }
}

std::wstring TextValue(const std::wstring& line, size_t keyLength) {
  size_t end = line.size();
  // A C runtime in text mode ends lines with CR LF; no path, name or address needs a CR.
  while (end > keyLength && line[end - 1] == L'\r') --end;
  if (end <= keyLength || end - keyLength > kStatusValueMax) return {};
  return line.substr(keyLength, end - keyLength);
}

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::iswspace(text[begin])) ++begin;
  while (end > begin && std::iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

double ReadDouble(const std::wstring& text) {
  // from_chars, not wcstod: the run time's conversions read the process locale, which the
  // window's thread may set while the worker parses, and whose decimal point may be a comma.
  size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  if (i + 1 < text.size() && text[i] == L'+' && text[i + 1] != L'-') ++i;
  std::string ascii;
  for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i) ascii += static_cast<char>(text[i]);
  const char* begin = ascii.data();
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(begin, begin + ascii.size(), value);
  if (read.ec == std::errc::result_out_of_range) {
    // What wcstod gives: HUGE_VAL for too large a number, 0 for too small a one.
    const std::string number(begin, read.ptr);
    const size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
    const bool negative = !number.empty() && number[0] == '-';
    return tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
  }
  return read.ec == std::errc() ? value : 0.0;
}

int ReadInt(const std::wstring& text) {
  const wchar_t* start = text.c_str();
  wchar_t* stop = nullptr;
  // Read wide, keep the low 32 bits: the same result in both builds, whatever the
  // width of long.
  const long long value = std::wcstoll(start, &stop, 10);
  // "4294967297" becomes 1 and "-1" stays -1; beyond the 64-bit range wcstoll saturates, so a huge
  // positive number also becomes -1.
  return stop == start ? 0 : static_cast<int>(static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
}

unsigned CodePageFor(const std::wstring& value) {
  // Names match exactly, so the value must be trimmed first: "UTF8" with a space after it falls
  // through to ReadInt and gives 0.
  if (value == L"UTF8") return 65001;
  if (value == L"ACP") return 0;
  return static_cast<unsigned>(ReadInt(value));
}

bool CodePageDecodes(unsigned codePage) {
  // Decoding a plain letter fails only where the code page itself is missing.
  return codePage == 0 || !Utils::CodePageToWide("A", codePage).empty();
}

unsigned NextCodePage(unsigned current, const std::wstring& value) {
  const unsigned next = CodePageFor(value);
  return CodePageDecodes(next) ? next : current;
}

bool IsSuccessExitCode(uint32_t exitCode) { return exitCode == 0 || exitCode == 3010 || exitCode == 1641; }

std::wstring ExitCodeFailureText(uint32_t exitCode) {
  wchar_t code[16];
  if (exitCode >= 0xC0000000u)
    std::swprintf(code, 16, L"0x%08X", static_cast<unsigned>(exitCode));
  else
    std::swprintf(code, 16, L"%u", static_cast<unsigned>(exitCode));
  return std::wstring(L"安装包安装失败，退出码 ") + code;
}

double StartupStyleValue(const std::wstring& value) {
  if (value == L"AutoStartup") return 1.0;
  if (value == L"UserStartup") return 2.0;
  return 0.0;
}

}  // namespace StatusProtocol

namespace {
const wchar_t* Flag(bool value) { return value ? L"true" : L"false"; }

// The value in quotes, spelled so that CommandLineToArgvW gives it back unchanged: a run
// of backslashes is doubled before a quote (the closing one too), so that a folder ending
// in a backslash does not escape the quote and swallow the switches after it.
std::wstring Quoted(const std::wstring& value) {
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : value) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}
}  // namespace

std::wstring BuildPackageCommandLine(const PackageCommand& c) {
  std::wstring line = c.quotedPackage;
  line += L" /S -console=show -version=1.0.0";
  line += L" -adminact=";
  line += Flag(c.adminAct);
  line += L" -authorizationact=";
  line += Flag(c.authorizationAct);
  line += L" -dsc=";
  line += Flag(c.desktopShortcut);
  line += L" -ssc=";
  line += Flag(c.quickLaunch);
  if (!c.instLang.empty()) line += L" -inslang=" + Quoted(c.instLang);
  if (!c.instCmd.empty()) line += L" " + c.instCmd;
  if (!c.installDir.empty()) {
    line += L" -instdir=" + Quoted(c.installDir);
    line += L" /D=" + c.installDir;
  }
  return line;
}

std::wstring BuildUninstallCommandLine(const std::wstring& copyPath, bool adminAct,
                                       bool authorizationAct, const std::wstring& folder) {
  std::wstring line = L"\"" + copyPath + L"\"";
  line += L" /S -adminact=";
  line += Flag(adminAct);
  line += L" -authorizationact=";
  line += Flag(authorizationAct);
  line += L" -console=show _?=" + folder;
  return line;
}

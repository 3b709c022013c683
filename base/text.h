// Text conversions between the installer's wide strings and byte encodings.
// On Windows the ANSI code page is the system's; natively it is UTF-8.
#pragma once

#include <string>

namespace Utils {

constexpr unsigned kCodePageAnsi = 0;     // the system's ANSI code page (CP_ACP)
constexpr unsigned kCodePageUtf8 = 65001;  // CP_UTF8

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);

// Any code page by number (936, 950, 65001, ...). Bytes that are not valid in the code
// page become U+FFFD natively and follow the system's replacement rules on Windows.
std::string WideToCodePage(const std::wstring& text, unsigned codePage);
std::wstring CodePageToWide(const std::string& bytes, unsigned codePage);

}  // namespace Utils

/*
 * Turns a wide address into UTF-8, escapes it byte by byte and widens it again, unless it is a
 * file address.
 */
#include "url_escape.h"

#include "base/text.h"

std::wstring UrlEscape(const std::wstring& address) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char byte : Utils::WideToUtf8(address)) {
    if (byte >= 33 && byte <= 126) {
      escaped += static_cast<char>(byte);
    } else if (byte == ' ') {
      escaped += '+';
    } else {
      escaped += '%';
      // The byte is unsigned, so both indexes stay within 0 to 15: 0xE5 gives 14 and 5, written
      // "E5".
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 15];
    }
  }
  return Utils::Utf8ToWide(escaped);
}

std::wstring SystemDownloadAddress(const std::wstring& url) {
  return url.compare(0, 8, L"file:///") == 0 ? url : UrlEscape(url);
}

/*
 * Converts between UTF-32 wide strings, UTF-8 and numbered code pages on systems that have iconv.
 * UTF-8 is coded by hand in both directions; other code pages go through Iconv, with UTF-8 as the
 * source when writing and UTF-32LE as the target when reading. Bad input never stops a conversion:
 * it is replaced and the work goes on.
 */
#include "text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace Utils {
namespace {

// wchar_t is UTF-32 here.
void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values above 0x10FFFF have no valid UTF-8 form.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // For example U+20AC: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string IconvName(unsigned codePage) {
  char name[32];
  snprintf(name, sizeof name, "CP%u", codePage);
  return name;
}

std::string Iconv(const std::string& bytes, const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // An encoding that iconv does not know gives an empty result, not an error.
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // iconv moves the input and output pointers itself, so whatever it wrote before stopping is
    // appended even when it reports an error. E2BIG only means that the buffer is full, and the
    // next round continues with an empty one.
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      if (inLeft == 0) break;
      ++in;  // skip a byte that the code page cannot decode
      --inLeft;
      // U+FFFD as four little-endian bytes. Whole units keep the output aligned for
      // CodePageToWide, which reads it four bytes at a time.
      if (to == "UTF-32LE") out.append("\xFD\xFF\x00\x00", 4);
      else out += '?';
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string WideToUtf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = s[i];
    // The leading bits tell how many continuation bytes follow; -1 marks a byte that cannot start
    // a sequence.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // The whole sequence must lie inside the text, so the loop below never reads past its end.
    bool ok = extra >= 0 && i + extra < n;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. E4 B8 AD starts with 4, grows to 0x138 and ends as 0x4E2D.
    char32_t c = ok ? (extra == 0 ? b : (b & (0x3F >> extra))) : 0;
    for (int k = 1; ok && k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {  // an invalid or truncated sequence: one replacement per bad lead byte
      out += L'\uFFFD';
      // Moves on by one byte only, so what follows is judged afresh: E7 BC "b" gives two
      // replacements and then "b".
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += extra + 1;
  }
  return out;
}

std::string WideToAnsi(const std::wstring& text) { return WideToUtf8(text); }
std::wstring AnsiToWide(const std::string& text) { return Utf8ToWide(text); }

std::string WideToCodePage(const std::wstring& text, unsigned codePage) {
  if (codePage == kCodePageAnsi || codePage == kCodePageUtf8) return WideToUtf8(text);
  return Iconv(WideToUtf8(text), "UTF-8", IconvName(codePage));
}

std::wstring CodePageToWide(const std::string& bytes, unsigned codePage) {
  if (codePage == kCodePageAnsi || codePage == kCodePageUtf8) return Utf8ToWide(bytes);
  // Naming the byte order keeps iconv from putting a byte order mark in front, which would become
  // an extra character.
  const std::string utf32 = Iconv(bytes, IconvName(codePage), "UTF-32LE");
  std::wstring out;
  for (size_t i = 0; i + 4 <= utf32.size(); i += 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf32.data() + i);
    // Puts the number together byte by byte, so the result does not depend on the machine's own
    // byte order. The cast keeps the shift into the top bits unsigned.
    out += static_cast<wchar_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<char32_t>(p[3]) << 24));
  }
  return out;
}

}  // namespace Utils

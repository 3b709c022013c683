/*
 * Both overloads run one template over narrow or wide text. It first flags the characters to hide
 * in an array parallel to the value, the user info and then the values of secret parameters, and
 * only then writes the copy. Flagging before writing lets the two rules overlap without moving the
 * positions the other works from.
 */
#include "net/address_mask.h"

#include <vector>

namespace Utils {
namespace {

template <class Ch>
Ch Lower(Ch c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Ch>(c - 'A' + 'a') : c;
}

template <class S>
bool IsKeptScheme(const S& value, size_t length) {
  static const char* const kSchemes[] = {"http", "https", "ftp", "ftps", "file", "socks4", "socks4a", "socks5", "socks5h"};
  for (const char* scheme : kSchemes) {
    size_t i = 0;
    while (i < length && scheme[i] && Lower(value[i]) == static_cast<typename S::value_type>(scheme[i])) ++i;
    // Both sides must end together: "http" read against "https" stops with an "s" left over and is
    // no match.
    if (i == length && !scheme[i]) return true;
  }
  return false;
}

template <class Ch>
int HexDigit(Ch c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A parameter name that names a secret, read as the server would (percent-decoded, in
// any case).
template <class S>
bool IsSecretKey(const S& value, size_t begin, size_t end) {
  std::string key;
  for (size_t i = begin; i < end; ++i) {
    int hi = -1, lo = -1;
    // "%6Bey" gives 6 * 16 + 11 = 107, "k", and so reads as "key". An escape cut off by the end of
    // the name is kept as plain characters.
    if (value[i] == '%' && i + 2 < end && (hi = HexDigit(value[i + 1])) >= 0 && (lo = HexDigit(value[i + 2])) >= 0) {
      key += Lower(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      const auto c = value[i];
      // A character outside ASCII becomes a byte that no search word holds; plain narrowing could
      // turn a wide character into a matching letter.
      key += c > 0 && c < 0x80 ? Lower(static_cast<char>(c)) : '\x80';
    }
  }
  for (const char* word : {"token", "key", "sig", "password"})
    if (key.find(word) != std::string::npos) return true;
  return false;
}

template <class Ch>
bool StartsParameter(Ch c) {
  return c == '?' || c == '&' || c == ';' || c == '#';
}

template <class S>
S Mask(const S& value) {
  using Ch = typename S::value_type;
  const size_t n = value.size();
  std::vector<bool> hidden(n, false);

  size_t begin = 0;
  const size_t scheme = value.find(S(1, Ch(':')) + Ch('/') + Ch('/'));
  if (scheme != S::npos && IsKeptScheme(value, scheme)) begin = scheme + 3;
  const size_t at = value.rfind(Ch('@'));
  if (at != S::npos && at > begin)
    for (size_t i = begin; i < at; ++i) hidden[i] = true;

  for (size_t i = begin; i < n; ++i) {
    if (!StartsParameter(value[i])) continue;
    size_t eq = i + 1;
    while (eq < n && value[eq] != Ch('=') && !StartsParameter(value[eq])) ++eq;
    // The scan goes on from the next character, so the separator that ended this name is itself
    // tried as the start of another.
    if (eq >= n || value[eq] != Ch('=') || !IsSecretKey(value, i + 1, eq)) continue;
    for (size_t j = eq + 1; j < n && value[j] != Ch('&') && value[j] != Ch('#'); ++j) hidden[j] = true;
  }

  S masked;
  for (size_t i = 0; i < n; ++i) {
    if (!hidden[i]) {
      // Flagged stretches that touch share one "***", and an empty value flags nothing and gets no
      // stars.
      masked += value[i];
    } else if (i == 0 || !hidden[i - 1]) {
      masked += Ch('*');
      masked += Ch('*');
      masked += Ch('*');
    }
  }
  return masked;
}

}  // namespace

std::wstring MaskUserInfo(const std::wstring& value) { return Mask(value); }
std::string MaskUserInfo(const std::string& value) { return Mask(value); }

}  // namespace Utils

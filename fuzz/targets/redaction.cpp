// What the log shows of addresses, options and settings. The input builds addresses and
// command lines out of public parts and secrets (user names and passwords, password and
// proxy options, query values of keys that name a secret); the property: no piece of a
// secret reaches the output.
//
// Secrets are written with characters outside ASCII mixed with every delimiter an
// address knows, public parts with ASCII alone, so any secret substring that holds one
// of its own characters shows as a character outside ASCII in the output. The raw input
// also goes through the same functions as free text.
#include "fuzz_support.h"

#include "app/log_redaction.h"
#include "base/text.h"
#include "net/address_mask.h"

#include <string>

namespace {

// Delimiters a password may hold when typed as it is, and what the command line quotes.
const wchar_t kSecretAscii[] = L"/?#@:=%;&+ .\"\\-_a1";
// Query values end at "&" and "#" by the address grammar: what follows is not the value.
const wchar_t kValueAscii[] = L"/?@:=%;+ .-_a1";

std::wstring Secret(fuzz::Input& in, const wchar_t* ascii, size_t asciiCount) {
  const size_t length = 1 + in.Byte() % 24;
  std::wstring s;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = in.Byte();
    if (b & 1)
      s += static_cast<wchar_t>(0x4E00 + (b >> 1));
    else
      s += ascii[(b >> 1) % asciiCount];
  }
  // At least one character of its own, so the secret can be recognised in the output.
  if (s.find_first_not_of(ascii) == std::wstring::npos) s.insert(in.Byte() % (s.size() + 1), 1, L'\x4E2D');
  return s;
}

std::wstring SecretText(fuzz::Input& in) { return Secret(in, kSecretAscii, sizeof kSecretAscii / sizeof(wchar_t) - 1); }
std::wstring SecretValue(fuzz::Input& in) { return Secret(in, kValueAscii, sizeof kValueAscii / sizeof(wchar_t) - 1); }

// Public text of 1 to maxLength characters from an alphabet.
std::wstring Public(fuzz::Input& in, const wchar_t* alphabet, size_t maxLength) {
  const size_t count = std::char_traits<wchar_t>::length(alphabet);
  const size_t length = 1 + in.Byte() % maxLength;
  std::wstring s;
  for (size_t i = 0; i < length; ++i) s += alphabet[in.Byte() % count];
  return s;
}

// Letters that can spell none of the secret words, so a public key never names one.
const wchar_t kPlainKey[] = L"abcdfhjlmqruvwxz0123456789_";
const wchar_t kHost[] = L"abcdefghijklmnopqrstuvwxyz0123456789.-";
const wchar_t kPath[] = L"abcdefghijklmnopqrstuvwxyz0123456789.-_~/";

std::wstring SecretKey(fuzz::Input& in) {
  static const wchar_t* const kWords[] = {L"token", L"key", L"sig", L"password"};
  std::wstring word = kWords[in.Byte() % 4];
  const uint8_t casing = in.Byte();
  for (size_t i = 0; i < word.size(); ++i)
    if (casing & (1u << (i % 8))) word[i] = static_cast<wchar_t>(word[i] - L'a' + L'A');
  // Percent-encoded as a server would still read it.
  if (in.Byte() % 4 == 0) {
    wchar_t hex[4];
    std::swprintf(hex, 4, L"%%%02X", static_cast<unsigned>(word[0]));
    word = hex + word.substr(1);
  }
  const uint8_t around = in.Byte();
  if (around & 1) word = Public(in, kPlainKey, 6) + word;
  if (around & 2) word += Public(in, kPlainKey, 6);
  return word;
}

// An address of public parts with secrets in its user info and query.
std::wstring Address(fuzz::Input& in) {
  static const wchar_t* const kSchemes[] = {L"http://", L"https://", L"HTTPS://", L"ftp://", L"", L"file://", L"socks5h://", L"x-y://"};
  std::wstring address = kSchemes[in.Byte() % 8];
  switch (in.Byte() % 4) {
    case 1: address += SecretText(in) + L"@"; break;
    case 2: address += SecretText(in) + L":" + SecretText(in) + L"@"; break;
    case 3: address += L":" + SecretText(in) + L"@"; break;
    default: break;
  }
  address += Public(in, kHost, 20);
  if (in.Bool()) address += L":" + std::to_wstring(in.Byte() * 257);
  if (in.Bool()) address += L"/" + Public(in, kPath, 30);
  const size_t params = in.Byte() % 5;
  for (size_t i = 0; i < params; ++i) {
    address += i == 0 ? L"?" : (in.Byte() % 4 == 0 ? L";" : L"&");
    if (in.Bool())
      address += SecretKey(in) + L"=" + SecretValue(in);
    else
      address += Public(in, kPlainKey, 8) + L"=" + Public(in, kPath, 8);
  }
  if (in.Bool()) address += L"#" + (in.Bool() ? SecretKey(in) + L"=" + SecretValue(in) : Public(in, kPath, 8));
  return address;
}

// The quoting that the command-line splitter undoes.
std::wstring Quote(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

bool AllAscii(const std::wstring& text) {
  for (wchar_t c : text)
    if (c < 0 || c >= 0x80) return false;
  return true;
}

bool AllAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Any text at all: no crash, and text without an "@", a "=" or "://" is left alone.
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::wstring wideRaw = Utils::Utf8ToWide(raw);
  const std::wstring maskedRaw = Utils::MaskUserInfo(wideRaw);
  if (wideRaw.find_first_of(L"@=") == std::wstring::npos) FUZZ_CHECK(maskedRaw == wideRaw);
  Utils::MaskUserInfo(raw);
  RedactCommandLine(wideRaw);

  fuzz::Input in(data, size);
  const std::wstring address = Address(in);
  const std::wstring masked = Utils::MaskUserInfo(address);
  FUZZ_CHECK(AllAscii(masked));
  FUZZ_CHECK(AllAscii(Utils::MaskUserInfo(Utils::WideToUtf8(address))));
  // Nothing to hide, nothing hidden: an address of public parts alone stays as it is.
  if (AllAscii(address) && address.find(L'@') == std::wstring::npos) FUZZ_CHECK(masked == address);

  // A command line with every kind of secret option, each argument quoted as the
  // splitter expects.
  std::wstring line = L"C:\\Users\\x\\installer.exe";
  const size_t arguments = 1 + in.Byte() % 6;
  for (size_t i = 0; i < arguments; ++i) {
    std::wstring argument;
    switch (in.Byte() % 7) {
      case 0: argument = L"-proxypassword=" + SecretText(in); break;
      case 1: argument = L"-ProxyUser=" + SecretText(in); break;
      case 2: argument = L"-proxy=" + std::wstring(in.Bool() ? L"http://" : L"") + SecretText(in) + L":" + SecretText(in) + L"@" + Public(in, kHost, 12) + L":3128"; break;
      case 3: argument = L"-downloadurl=" + Address(in); break;
      case 4: argument = L"-" + Public(in, kPlainKey, 4) + L"PassWord=" + SecretText(in); break;
      case 5: argument = L"-instdir=C:\\" + Public(in, kPath, 10); break;
      // A bare word starting with "-" and holding "=" is an option: a bare address here
      // has its scheme.
      default: argument = L"https://" + Address(in); break;
    }
    line += L" " + Quote(argument);
  }
  FUZZ_CHECK(AllAscii(RedactCommandLine(line)));
  return 0;
}

/*
 * Turns an explicit setting, or the system's proxy and bypass lists, into one decision per
 * address, and remembers what the system answered. ChooseProxy takes the URL apart, lets an
 * explicit setting answer at once, and otherwise looks the origin up in a map before asking
 * SystemProxyFor. The map and the last refusal share one mutex; the setting has no lock, which is
 * why it must be in place before other threads choose a proxy. The list rules and the
 * stored-settings codec touch none of this shared state.
 */
#include "net/proxy.h"

#include "net/address_mask.h"

#include "base/log.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

namespace Utils {

namespace {

std::string Lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a byte
  // above 0x7F can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only s is folded, so the prefix has to be passed in lower case.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

// Entries of a proxy or bypass list: separated by ";" or blanks, empty ones dropped.
std::vector<std::string> ListEntries(const std::string& list) {
  std::vector<std::string> entries;
  std::string current;
  for (char c : list) {
    if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!current.empty()) entries.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) entries.push_back(current);
  return entries;
}

// Turns "p%40ss" into "p@ss". A "%" without two hex digits after it fails the whole text, and out
// then holds the part decoded so far, so a caller must not use it after false.
bool PercentDecode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
    i += 2;
  }
  return true;
}

// "host:port" with a port of 1..65535; an IPv6 host in brackets. The host is returned
// as written (brackets kept), so it can be handed on as it stands.
bool SplitHostPort(const std::string& text, std::string& host, int& port) {
  // The last colon splits off the port, so the colons inside a bracketed IPv6 host stay with the
  // host. Without brackets, "::1:80" gives the host "::1", which the final character check refuses
  // for its colons.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  host = text.substr(0, colon);
  const std::string digits = text.substr(colon + 1);
  // At most five digits keeps the number within what atoi can hold; the range check below then
  // refuses 65536 to 99999.
  if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  port = std::atoi(digits.c_str());
  if (port < 1 || port > 65535) return false;
  if (host.front() == '[')
    return host.size() > 2 && host.back() == ']' && std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
             return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
           });
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
  });
}

// Glob with "*" only, case-insensitive (both sides already lower case). Backtracks to
// the last star alone, so a pattern of many stars takes time linear in each side's
// length rather than exponential.
bool Glob(const std::string& pattern, const std::string& text) {
  // star is the place of the last "*" seen and resume the text position its run currently reaches.
  // For "a*c" against "abcc", the first "c" matches but leaves text over, so the star takes in one
  // more character and the second "c" completes the match.
  size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up, so whatever is left of the pattern after its trailing stars means no
  // match.
  return p == pattern.size();
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (host.compare(0, 4, "127.") != 0) return false;
  int parts = 2;  // "127" and the part after its dot
  for (char c : host.substr(4)) {
    if (c == '.') ++parts;
    else if (c < '0' || c > '9') return false;
  }
  return parts == 4;
}

int DefaultPort(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

// Lowest byte first whatever the machine's own order: 0x46 is stored as 46 00 00 00.
void PutUint32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool GetUint32(const std::vector<uint8_t>& in, size_t& pos, uint32_t& v) {
  // pos is compared with the size first because the subtraction is unsigned and would wrap for a
  // position past the end.
  if (pos > in.size() || in.size() - pos < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[pos + i]) << (8 * i);
  pos += 4;
  return true;
}

bool GetString(const std::vector<uint8_t>& in, size_t& pos, std::string& s) {
  uint32_t length = 0;
  // The length is held against the bytes that remain rather than added to pos, so a huge stored
  // length cannot overflow. After a successful GetUint32, pos is at most the size and the
  // subtraction holds.
  if (!GetUint32(in, pos, length) || length > in.size() - pos) return false;
  s.assign(reinterpret_cast<const char*>(in.data() + pos), length);
  pos += length;
  return true;
}

}  // namespace

bool ParseProxySetting(const std::string& text, ProxySetting& setting) {
  // Everything is built in a local and assigned on success, which keeps the caller's setting
  // untouched on each false return.
  ProxySetting parsed;
  if (text.empty()) {
    setting = parsed;
    return true;
  }
  if (Lower(text) == "direct") {
    parsed.mode = ProxySetting::Mode::Direct;
    setting = parsed;
    return true;
  }
  std::string rest = StartsWithNoCase(text, "http://") ? text.substr(7) : text;
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The user info ends at the last "@": a password may hold an unencoded "@".
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    const std::string info = rest.substr(0, at);
    const size_t colon = info.find(':');
    // The first colon ends the user name, so a password may hold plain colons while a user name
    // needs %3A. Decoding comes after the split; otherwise a decoded colon would be taken for the
    // separator. Without a colon, substr takes the whole text as the name, and an empty name is
    // refused.
    if (!PercentDecode(info.substr(0, colon), parsed.user) || parsed.user.empty()) return false;
    if (colon != std::string::npos && !PercentDecode(info.substr(colon + 1), parsed.password)) return false;
    rest = rest.substr(at + 1);
  }
  std::string host;
  int port = 0;
  if (!SplitHostPort(rest, host, port)) return false;
  parsed.mode = ProxySetting::Mode::Named;
  // The port is written back from its number, so "Proxy:0080" is stored as "proxy:80".
  parsed.server = Lower(host) + ":" + std::to_string(port);
  setting = parsed;
  return true;
}

std::wstring MaskProxySetting(const std::wstring& text) { return MaskUserInfo(text); }

bool ProxyTargetOf(const std::string& url, ProxyTarget& target) {
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return false;
  ProxyTarget t;
  t.scheme = Lower(url.substr(0, sep));
  if (t.scheme != "http" && t.scheme != "https") return false;
  std::string authority = url.substr(sep + 3);
  // The authority is cut at the path, query or fragment before "@" is looked for, so an "@" in a
  // path is not taken for the end of user info.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string portText;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    // The brackets are dropped here, so that the host compares directly with "::1" and with bypass
    // patterns, which lose theirs too.
    t.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      portText = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.find(':');
    t.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (t.host.empty()) return false;
  t.host = Lower(t.host);
  t.port = DefaultPort(t.scheme);
  if (!portText.empty()) {
    if (portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    t.port = std::atoi(portText.c_str());
    if (t.port < 1 || t.port > 65535) return false;
  }
  target = t;
  return true;
}

ProxyDecision ProxyFromList(const std::string& list, const std::string& scheme) {
  const std::vector<std::string> entries = ListEntries(list);
  // Entries are tried in order and the first usable one decides; a malformed one is passed over.
  // With "http=a:1;https=b:2" and the scheme "https", the first entry is skipped and the result is
  // "b:2".
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string entry = entries[i];
    const std::string word = Lower(entry);
    if (word == "direct") return {ProxyDecision::Kind::Direct, ""};
    // A configuration script's answer: "PROXY host:port" (the keyword its own entry).
    if (word == "proxy" || word == "http") {
      if (i + 1 < entries.size()) {
        entry = entries[++i];
      } else {
        continue;
      }
    } else if (word == "socks" || word == "socks4" || word == "socks5" || word == "https") {
      // The keyword's address is its own entry and is skipped with it; left in place, the next
      // turn would take it for an HTTP proxy.
      ++i;  // proxies of other kinds are not spoken here
      continue;
    }
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      // Only the entry's side is folded, so scheme must arrive in lower case, as ProxyTargetOf
      // delivers it.
      if (Lower(entry.substr(0, eq)) != scheme) continue;
      entry = entry.substr(eq + 1);
    }
    if (StartsWithNoCase(entry, "http://")) entry = entry.substr(7);
    if (!entry.empty() && entry.back() == '/') entry.pop_back();
    std::string host;
    int port = 0;
    // A first failure may just mean a missing port, so "proxyhost" is tried again as
    // "proxyhost:80". An entry that already has a colon is not retried, because its port or host
    // is malformed.
    if (!SplitHostPort(entry, host, port)) {
      // Windows takes a proxy without a port on port 80.
      if (entry.empty() || entry.find(':') != std::string::npos || !SplitHostPort(entry + ":80", host, port)) continue;
    }
    return {ProxyDecision::Kind::Proxy, Lower(host) + ":" + std::to_string(port)};
  }
  return {};
}

bool BypassesProxy(const std::string& bypassList, const ProxyTarget& target) {
  // Both flags are gathered over the whole list and combined at the end, since "<-loopback>" may
  // stand after an entry that has already matched.
  bool loopbackDirect = true;
  bool bypass = false;
  for (std::string entry : ListEntries(bypassList)) {
    entry = Lower(entry);
    if (entry == "<-loopback>") {
      loopbackDirect = false;
      continue;
    }
    if (entry == "<local>") {
      // The colon test keeps an IPv6 address, which has no dots either, from counting as a local
      // name.
      if (target.host.find('.') == std::string::npos && target.host.find(':') == std::string::npos) bypass = true;
      continue;
    }
    std::string scheme;
    const size_t sep = entry.find("://");
    if (sep != std::string::npos) {
      scheme = entry.substr(0, sep);
      entry = entry.substr(sep + 3);
    }
    int port = 0;
    std::string hostPattern = entry;
    if (!entry.empty() && entry.front() == '[') {
      const size_t close = entry.find(']');
      if (close == std::string::npos) continue;
      hostPattern = entry.substr(1, close - 1);
      if (close + 1 < entry.size() && entry[close + 1] == ':') port = std::atoi(entry.c_str() + close + 2);
    } else {
      const size_t colon = entry.find(':');
      // Exactly one colon separates a port. Two or more mean an IPv6 address without brackets,
      // which stays whole as the pattern.
      if (colon != std::string::npos && entry.find(':', colon + 1) == std::string::npos) {
        hostPattern = entry.substr(0, colon);
        port = std::atoi(entry.c_str() + colon + 1);
      }
    }
    if (!scheme.empty() && scheme != target.scheme) continue;
    // Port 0 stands for an entry that names no port, and such an entry matches every port.
    if (port != 0 && port != target.port) continue;
    if (Glob(hostPattern, target.host)) bypass = true;
  }
  // "<-loopback>" only removes the automatic exemption; a pattern in the list that matches
  // "localhost" still sends it direct.
  return bypass || (loopbackDirect && IsLoopback(target.host));
}

ProxyDecision ManualProxyDecision(const std::string& list, const std::string& bypassList, const ProxyTarget& target) {
  const ProxyDecision listed = ProxyFromList(list, target.scheme);
  // The bypass list matters only once a proxy was found. Unset is handed on as it is rather than
  // turned into Direct, so "nothing configured" stays distinct from "no proxy".
  if (listed.kind != ProxyDecision::Kind::Proxy) return listed;
  if (BypassesProxy(bypassList, target)) return {ProxyDecision::Kind::Direct, ""};
  return listed;
}

std::vector<uint8_t> EncodeConnectionSettings(const ConnectionSettings& settings) {
  std::vector<uint8_t> out;
  PutUint32(out, settings.version);
  PutUint32(out, settings.counter);
  PutUint32(out, settings.flags);
  // DecodeConnectionSettings reads the three strings in this same order, so a change here needs
  // the same change there.
  for (const std::string* s : {&settings.proxy, &settings.bypass, &settings.scriptUrl}) {
    PutUint32(out, static_cast<uint32_t>(s->size()));
    out.insert(out.end(), s->begin(), s->end());
  }
  // The detection state that follows (last detection's time and results): none yet.
  out.insert(out.end(), 32, 0);
  return out;
}

bool DecodeConnectionSettings(const std::vector<uint8_t>& bytes, ConnectionSettings& settings) {
  ConnectionSettings decoded;
  size_t pos = 0;
  if (!GetUint32(bytes, pos, decoded.version) || !GetUint32(bytes, pos, decoded.counter) ||
      !GetUint32(bytes, pos, decoded.flags) || !GetString(bytes, pos, decoded.proxy) ||
      !GetString(bytes, pos, decoded.bypass))
    return false;
  // Older values end after the bypass list.
  if (pos < bytes.size() && !GetString(bytes, pos, decoded.scriptUrl)) return false;
  // Bytes after the script address are not examined, so the zero block the encoder appends passes.
  // settings is replaced only here, once each field has been read.
  settings = decoded;
  return true;
}

// --- The process-wide choice ----------------------------------------------------------

namespace {

// One mutex guards all the members, so code that reads or changes any of them must hold it.
struct Choices {
  std::mutex mutex;
  std::map<std::string, ProxyDecision> byOrigin;  // "scheme://host:port"
  // refusalServer remembers whose refusal it is, so that only a success through the same proxy
  // clears it.
  std::string refusal, refusalServer;
};

Choices& State() {
  // A function-local static is built on first use, and the language makes that safe when several
  // threads arrive together.
  static Choices choices;
  return choices;
}

// Not covered by the mutex in Choices, and handed out by reference, so a later change would be
// seen by readers in mid-use.
ProxySetting& Setting() {
  static ProxySetting setting;
  return setting;
}

const char* KindText(const ProxyDecision& d) {
  return d.kind == ProxyDecision::Kind::Direct ? "direct" : d.kind == ProxyDecision::Kind::Proxy ? "proxy" : "unset";
}

}  // namespace

void SetProxySetting(const ProxySetting& setting) {
  Setting() = setting;
  const char* mode = setting.mode == ProxySetting::Mode::Direct  ? "direct (no proxy)"
                     : setting.mode == ProxySetting::Mode::Named ? "named"
                                                                 : "the system's";
  // Host and port only: the credentials stay out of the log.
  ZV_LOG(L"proxy setting: %hs %hs%hs\r\n", mode, setting.server.c_str(),
         setting.user.empty() ? "" : " (with credentials)");
}

const ProxySetting& CurrentProxySetting() { return Setting(); }

ProxyDecision ChooseProxy(const std::string& url) {
  ProxyTarget target;
  // An address that is neither http nor https gets Unset, even when a proxy is named or direct is
  // set.
  if (!ProxyTargetOf(url, target)) return {};
  const ProxySetting& setting = Setting();
  if (setting.mode == ProxySetting::Mode::Direct) return {ProxyDecision::Kind::Direct, ""};
  // A named proxy serves every http and https target, loopback included; no bypass list is
  // consulted. The decision carries only the server, while the credentials stay in the setting.
  if (setting.mode == ProxySetting::Mode::Named) return {ProxyDecision::Kind::Proxy, setting.server};

  const std::string origin = target.scheme + "://" + target.host + ":" + std::to_string(target.port);
  Choices& state = State();
  {
    // The inner block releases the lock before the system is asked; std::mutex is not recursive,
    // so holding on to it would also break the second lock below.
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto it = state.byOrigin.find(origin);
    if (it != state.byOrigin.end()) return it->second;
  }
  // Asked outside the lock: a slow script or detection for one host holds up no other.
  const ProxyDecision decision = SystemProxyFor(url, target);
  ZV_LOG(L"system proxy for %hs: %hs %hs\r\n", origin.c_str(), KindText(decision), decision.server.c_str());
  std::lock_guard<std::mutex> lock(state.mutex);
  // Two threads may have asked about the same origin at once. emplace keeps the entry stored
  // first, and both return that one, so callers agree even if the answers differed.
  return state.byOrigin.emplace(origin, decision).first->second;
}

void ForgetSystemProxy() {
  // Called before the mutex is taken, so the platform's part runs without this lock. The explicit
  // setting is left as it is.
  ForgetSystemProxySettings();
  Choices& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.byOrigin.clear();
  state.refusal.clear();
  state.refusalServer.clear();
}

std::string LastProxyRefusal() {
  Choices& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The returned copy is made while the lock is still held, so a concurrent RecordProxyOutcome
  // cannot change the text during the copy.
  return state.refusal;
}

void RecordProxyOutcome(const std::string& server, const std::string& refusal) {
  Choices& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // An empty refusal reports success. A new refusal replaces the earlier one, whichever proxy that
  // came from.
  if (!refusal.empty()) {
    state.refusal = refusal;
    state.refusalServer = server;
  } else if (state.refusalServer == server) {
    // After "a:1" refused, a success through "b:2" leaves the refusal standing; only one through
    // "a:1" gets here.
    state.refusal.clear();
    state.refusalServer.clear();
  }
}

}  // namespace Utils

// The proxy of every libcurl transfer. The user's explicit choice (a named proxy, or
// none at all) wins; otherwise the system's settings decide per address: a manual proxy
// with its bypass list, an automatic configuration script, automatic detection.
// PerformTrusted (net/server_trust.h) applies the choice to each transfer.
//
// Credentials never appear in a log line or a failure text: every printed proxy is its
// host and port alone.
//
// This header holds the portable rules (the explicit setting's grammar, the system's
// proxy lists and bypass lists as Windows reads them, the stored connection settings);
// proxy_system_win.cpp asks WinHTTP, proxy_system_posix.cpp knows no system proxy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Utils {

// What the user set (settings key "Proxy", option "-proxy="), with the credentials
// for whichever proxy is used.
struct ProxySetting {
  enum class Mode { System, Direct, Named };
  Mode mode = Mode::System;
  std::string server;  // "host:port" when Named
  std::string user, password;
};

// "" (the system decides), "direct", or "[http://][user:password@]host:port"; the user
// name and password may be percent-encoded (%40 for "@", %3A for ":"). False, with the
// setting unchanged, for anything else.
bool ParseProxySetting(const std::string& text, ProxySetting& setting);
// The setting's text with any user name and password replaced by "***", for printing
// (MaskUserInfo, net/address_mask.h).
std::wstring MaskProxySetting(const std::wstring& text);

struct ProxyDecision {
  enum class Kind {
    Unset,   // nothing configured: the transfer is left as it is
    Direct,  // no proxy for this address
    Proxy,   // through `server`
  };
  Kind kind = Kind::Unset;
  std::string server;  // "host:port"
  bool operator==(const ProxyDecision& o) const { return kind == o.kind && server == o.server; }
};

// An http or https address taken apart; false for anything else (file addresses).
struct ProxyTarget {
  std::string scheme, host;  // lower case; an IPv6 host without its brackets
  int port = 0;
};
bool ProxyTargetOf(const std::string& url, ProxyTarget& target);

// A proxy list as the system gives it ("host:port", "http=h:p;https=h2:p2", "PROXY
// h:p; DIRECT", entries separated by ";" or blanks): the first entry that serves the
// scheme. An entry without "scheme=" serves every scheme; "DIRECT" means no proxy.
// Unset when no entry serves the scheme.
ProxyDecision ProxyFromList(const std::string& list, const std::string& scheme);

// Whether the bypass list ("<local>;*.corp.example;10.*", separated by ";" or blanks,
// case-insensitive, "*" matching any run of characters, an entry may name a scheme
// "http://" and a port ":8080") sends the target direct. "<local>" matches host names
// without a dot; loopback ("localhost", 127.x.x.x, ::1) is always direct unless the list
// holds "<-loopback>".
bool BypassesProxy(const std::string& bypassList, const ProxyTarget& target);

// A manual proxy with its bypass list, for one target.
ProxyDecision ManualProxyDecision(const std::string& list, const std::string& bypassList, const ProxyTarget& target);

// The stored connection settings ("DefaultConnectionSettings" under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections):
// version, counter, flags, then the length-prefixed proxy list, bypass list and
// configuration script address, all little-endian.
struct ConnectionSettings {
  static constexpr uint32_t kDirect = 1, kProxy = 2, kScript = 4, kDetect = 8;
  uint32_t version = 0x46;
  uint32_t counter = 0;
  uint32_t flags = kDirect;
  std::string proxy, bypass, scriptUrl;
};
std::vector<uint8_t> EncodeConnectionSettings(const ConnectionSettings& settings);
// False for a value too short for its fields or whose lengths run past its end.
bool DecodeConnectionSettings(const std::vector<uint8_t>& bytes, ConnectionSettings& settings);

// --- The process-wide choice ----------------------------------------------------------

// Set once on the main thread before any transfer starts.
void SetProxySetting(const ProxySetting& setting);
const ProxySetting& CurrentProxySetting();

// The proxy for one address: the explicit setting, else the system's answer, which is
// kept per scheme, host and port for the life of the process (a configuration script
// is asked once per host, detection that found nothing is not tried again). Any thread;
// the first address of a host may wait for the system's answer.
ProxyDecision ChooseProxy(const std::string& url);

// The system's answer for one target (per platform). Not cached.
ProxyDecision SystemProxyFor(const std::string& url, const ProxyTarget& target);
// Forgets what the system said (cached answers and settings), so the next address asks
// again. For tests that change the system's settings.
void ForgetSystemProxy();
// The platform's share of ForgetSystemProxy.
void ForgetSystemProxySettings();

// The last refusal by a proxy ("proxy 127.0.0.1:8888 answered 407", "proxy
// 127.0.0.1:9 unreachable (7)"); empty when none, or when a later transfer through that
// same proxy went well. For the failure report.
std::string LastProxyRefusal();
void RecordProxyOutcome(const std::string& server, const std::string& refusal);

}  // namespace Utils

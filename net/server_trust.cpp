#include "net/server_trust.h"

#include "base/log.h"
#include "net/proxy.h"

namespace Utils {

namespace {

// Redirects that each need another proxy choice than the one before; far more than a
// download address has.
constexpr int kMaxProxyReroutes = 8;

struct TrustCheck {
  CURL* curl = nullptr;
  bool refused = false;
  std::string reason;
  ProxyDecision proxy;  // the choice on the handle
  std::string reroute;  // a redirect's address that the choice does not fit
  bool httpsOnly = false;  // the transfer started on HTTPS: it never leaves it
};

// Called once the connection for a request is up (its TLS handshake done) and before the
// request is sent, for a new connection and for a reused one alike.
int CheckBeforeRequest(void* data, char*, char*, int, int) {
  auto* check = static_cast<TrustCheck*>(data);
  char* address = nullptr;
  std::string scheme, host;
  if (curl_easy_getinfo(check->curl, CURLINFO_EFFECTIVE_URL, &address) != CURLE_OK || !address ||
      !AddressHost(address, scheme, host)) {
    check->refused = true;
    check->reason = "the address of the request is unknown";
    return CURL_PREREQFUNC_ABORT;
  }
  // A redirect that the proxy choice does not fit is asked again with its own choice,
  // before anything is sent on this connection.
  if (!(ChooseProxy(address) == check->proxy)) {
    check->reroute = address;
    return CURL_PREREQFUNC_ABORT;
  }
  if (scheme != "https" && check->httpsOnly) {
    // libcurl refuses such a redirect itself (CURLOPT_REDIR_PROTOCOLS_STR); this holds
    // for a request that the proxy reroute below starts as well.
    check->refused = true;
    check->reason = "a redirect from HTTPS to " + scheme + " is not followed";
    return CURL_PREREQFUNC_ABORT;
  }
  if (scheme != "https") return CURL_PREREQFUNC_OK;
  if (!host.empty() && VerifyConnectedServer(check->curl, host, check->reason)) return CURL_PREREQFUNC_OK;
  if (host.empty()) check->reason = "an HTTPS address without a host";
  check->refused = true;
  return CURL_PREREQFUNC_ABORT;
}

// The handle's address: before a transfer the one just set, afterwards the last one
// asked for (a redirect's).
std::string EffectiveAddress(CURL* curl) {
  char* address = nullptr;
  return curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &address) == CURLE_OK && address ? address : "";
}

// Puts the proxy choice for an address on the handle.
ProxyDecision ApplyProxy(CURL* curl, const std::string& address, int& rc) {
  if (address.empty()) return {};
  const ProxyDecision decision = ChooseProxy(address);
  if (decision.kind == ProxyDecision::Kind::Direct) {
    // An empty proxy also keeps libcurl from taking one from the environment.
    rc |= curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else if (decision.kind == ProxyDecision::Kind::Proxy) {
    rc |= curl_easy_setopt(curl, CURLOPT_PROXY, ("http://" + decision.server).c_str());
    // The bypass list has been applied already; a "no_proxy" of the environment must not
    // undo the choice.
    rc |= curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    const ProxySetting& setting = CurrentProxySetting();
    if (!setting.user.empty()) {
      rc |= curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, setting.user.c_str());
      rc |= curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, setting.password.c_str());
      rc |= curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
  }
  return decision;
}

void ClearProxy(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_PROXY, nullptr);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, nullptr);
  curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, nullptr);
  curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, nullptr);
}

// What a proxy's refusal looked like: its status for the tunnel or the request, or no
// connection at all. Empty when the proxy did its part.
std::string ProxyRefusal(CURL* curl, CURLcode result, const std::string& server) {
  long connectCode = 0, responseCode = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
  if (connectCode >= 300) return "proxy " + server + " refused the tunnel: CONNECT answered " + std::to_string(connectCode);
  if (responseCode == 407) return "proxy " + server + " answered 407";
  if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_PROXY)
    return "proxy " + server + " unreachable (" + std::to_string(static_cast<int>(result)) + ")";
  return std::string();
}

}  // namespace

bool AddressHost(const std::string& url, std::string& scheme, std::string& host) {
  CURLU* parsed = curl_url();
  if (!parsed) return false;
  char* s = nullptr;
  char* h = nullptr;
  const bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                  curl_url_get(parsed, CURLUPART_SCHEME, &s, 0) == CURLUE_OK;
  if (ok) {
    scheme = s;  // libcurl gives the scheme in lower case
    // A file address has no host.
    host = curl_url_get(parsed, CURLUPART_HOST, &h, 0) == CURLUE_OK ? h : "";
  }
  curl_free(s);
  curl_free(h);
  curl_url_cleanup(parsed);
  return ok;
}

CURLcode PerformTrusted(CURL* curl, std::string* refusal) {
  if (!curl) return CURLE_BAD_FUNCTION_ARGUMENT;
  TrustCheck check;
  check.curl = curl;
  int rc = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  rc |= curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Schannel's own validation follows the same revocation rule as the check here.
  rc |= curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  rc |= curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &CheckBeforeRequest);
  rc |= curl_easy_setopt(curl, CURLOPT_PREREQDATA, &check);
  std::string address = EffectiveAddress(curl);
  // A transfer that starts on HTTPS follows redirects to HTTPS alone: a plain HTTP hop
  // would let anyone on the path choose the rest, the digest in the address included.
  // libcurl ends such a redirect with CURLE_UNSUPPORTED_PROTOCOL before connecting.
  // Other transfers follow HTTP and HTTPS, what the program speaks (a protocol that the
  // library was built without may not be named here: the option would fail).
  std::string scheme, host;
  check.httpsOnly = AddressHost(address, scheme, host) && scheme == "https";
  rc |= curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, check.httpsOnly ? "https" : "http,https");
  check.proxy = ApplyProxy(curl, address, rc);
  // Without the check in place nothing is sent.
  CURLcode result = rc == 0 ? curl_easy_perform(curl) : CURLE_FAILED_INIT;
  // A redirect to an address that takes another proxy (or none) goes on from there with
  // its own choice: stopped before its request, or failed to connect the wrong way.
  for (int reroutes = 0; rc == 0 && !check.refused && reroutes < kMaxProxyReroutes; ++reroutes) {
    std::string next = check.reroute;
    if (next.empty() && result != CURLE_OK) {
      const std::string last = EffectiveAddress(curl);
      if (last != address && !(ChooseProxy(last) == check.proxy)) next = last;
    }
    if (next.empty()) break;
    if (check.httpsOnly && !(AddressHost(next, scheme, host) && scheme == "https")) break;
    check.reroute.clear();
    address = next;
    ClearProxy(curl);
    rc |= curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    check.proxy = ApplyProxy(curl, address, rc);
    if (rc == 0) result = curl_easy_perform(curl);
  }
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, nullptr);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, nullptr);
  const ProxyDecision& proxy = check.proxy;
  if (proxy.kind == ProxyDecision::Kind::Proxy) {
    const std::string proxyRefusal = ProxyRefusal(curl, result, proxy.server);
    if (!proxyRefusal.empty()) ZV_LOG(L"%hs\r\n", proxyRefusal.c_str());
    RecordProxyOutcome(proxy.server, proxyRefusal);
  }
  // The next transfer on this handle makes its own choice.
  if (proxy.kind != ProxyDecision::Kind::Unset) ClearProxy(curl);
  if (check.refused) {
    result = CURLE_PEER_FAILED_VERIFICATION;
    ZV_LOG(L"server refused: %hs\r\n", check.reason.c_str());
    if (refusal) *refusal = check.reason;
  }
  return result;
}

}  // namespace Utils

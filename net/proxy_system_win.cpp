#include "net/proxy.h"
#include "net/address_mask.h"

#include "base/log.h"
#include "base/text.h"

#include <windows.h>
#include <winhttp.h>

#include <mutex>

namespace Utils {

namespace {

// The user's internet settings, read once; what was tried and found nothing is not tried
// again, so later addresses do not wait for it.
struct SystemSettings {
  bool read = false;
  bool autoDetect = false;
  std::wstring scriptUrl;
  std::string proxy, bypass;
  bool detectionFailed = false;
  bool scriptFailed = false;
};

std::mutex g_Mutex;
SystemSettings g_Settings;

// Strings that WinHTTP hands out are the caller's to free with GlobalFree.
std::string Take(LPWSTR text) {
  if (!text) return std::string();
  std::string utf8 = WideToUtf8(text);
  GlobalFree(text);
  return utf8;
}

SystemSettings ReadSettings() {
  SystemSettings settings;
  settings.read = true;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    ZV_LOG(L"WinHttpGetIEProxyConfigForCurrentUser failed: %lu\r\n", GetLastError());
    return settings;
  }
  settings.autoDetect = config.fAutoDetect != FALSE;
  if (config.lpszAutoConfigUrl) {
    settings.scriptUrl = config.lpszAutoConfigUrl;
    GlobalFree(config.lpszAutoConfigUrl);
  }
  settings.proxy = Take(config.lpszProxy);
  settings.bypass = Take(config.lpszProxyBypass);
  // A proxy list or a script's address should hold no credentials; should one be written
  // there, it stays out of the log as well.
  ZV_LOG(L"system proxy settings: detect %d, script \"%ls\", proxy \"%ls\", bypass \"%hs\"\r\n",
         settings.autoDetect ? 1 : 0, MaskUserInfo(settings.scriptUrl).c_str(),
         MaskProxySetting(Utf8ToWide(settings.proxy)).c_str(), settings.bypass.c_str());
  return settings;
}

HINTERNET OpenSession() {
  HINTERNET session =
      WinHttpOpen(L"ZelvanPDF installer", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  // The script's download uses the session's limits: a script server that does not
  // answer holds up the first transfer to a host for seconds, not the default minute.
  if (session) WinHttpSetTimeouts(session, 5000, 5000, 5000, 10000);
  return session;
}

HINTERNET Session() {
  // For the configuration script and detection only; it makes no requests of its own.
  static HINTERNET session = OpenSession();
  return session;
}

// The configuration script's (or detection's) answer for the address; false with the
// WinHTTP error when there is none.
bool AskScript(const SystemSettings& settings, bool detect, bool script, const std::string& url,
               const ProxyTarget& target, ProxyDecision& decision, DWORD& error) {
  HINTERNET session = Session();
  if (!session) {
    error = GetLastError();
    return false;
  }
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (script) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = settings.scriptUrl.c_str();
  }
  if (detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  const std::wstring address = Utf8ToWide(url);
  if (!WinHttpGetProxyForUrl(session, address.c_str(), &options, &info)) {
    error = GetLastError();
    return false;
  }
  const std::string list = Take(info.lpszProxy);
  Take(info.lpszProxyBypass);
  // The script decided for this very address: its answer stands as given.
  decision = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? ProxyFromList(list, target.scheme)
                                                                   : ProxyDecision{ProxyDecision::Kind::Direct, ""};
  if (decision.kind == ProxyDecision::Kind::Unset) decision.kind = ProxyDecision::Kind::Direct;
  return true;
}

}  // namespace

ProxyDecision SystemProxyFor(const std::string& url, const ProxyTarget& target) {
  SystemSettings settings;
  {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (!g_Settings.read) g_Settings = ReadSettings();
    settings = g_Settings;
  }
  const bool detect = settings.autoDetect && !settings.detectionFailed;
  const bool script = !settings.scriptUrl.empty() && !settings.scriptFailed;
  if (detect || script) {
    ProxyDecision decision;
    DWORD error = 0;
    if (AskScript(settings, detect, script, url, target, decision, error)) return decision;
    ZV_LOG(L"no proxy from the configuration script or detection: WinHTTP error %lu\r\n", error);
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (error == ERROR_WINHTTP_AUTODETECTION_FAILED || (detect && !script)) g_Settings.detectionFailed = true;
    if (error == ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT || error == ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT ||
        (script && !detect))
      g_Settings.scriptFailed = true;
  }
  if (!settings.proxy.empty()) return ManualProxyDecision(settings.proxy, settings.bypass, target);
  return {};
}

void ForgetSystemProxySettings() {
  std::lock_guard<std::mutex> lock(g_Mutex);
  g_Settings = SystemSettings();
}

}  // namespace Utils

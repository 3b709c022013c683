#include "settings.h"

#include "build_config.h"
#include "base/cmdline.h"
#include "base/log.h"
#include "base/probes.h"
#include "base/profile.h"
#include "base/system.h"
#include "base/text.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>

namespace {
constexpr const wchar_t* kSection = L"Install";
constexpr const wchar_t* kSettingsFile = L"KorvelInstallerConfig.ini";
constexpr const wchar_t* kRoutePlaceholder = L"${ROUTE}";
constexpr size_t kValueCapacity = 260;  // strings of at most 259 characters
}  // namespace

namespace SettingsText {

int ToInt(const std::wstring& text) {
  errno = 0;
  wchar_t* end = nullptr;
  const long value = std::wcstol(text.c_str(), &end, 10);
  if (end == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
  return static_cast<int>(value);
}

double ToScale(const std::wstring& text, double fallback) {
  errno = 0;
  wchar_t* end = nullptr;
  const double value = std::wcstod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(value) || (errno == ERANGE && value != 0.0)) return fallback;
  return value;
}

}  // namespace SettingsText

InstallerSettings::Sources InstallerSettings::Sources::System() {
  std::wstring product, word;
  Utils::GetOsVersion(product, word);
  return {Utils::GetModulePath(), word};
}

std::wstring InstallerSettings::BuiltInDownloadUrl() {
  return std::wstring(BuildConfig::kServiceScheme) + BuildConfig::kDownloadHost + BuildConfig::kDownloadPath;
}

std::wstring InstallerSettings::BuiltInAnalyticsUrl() {
  return std::wstring(BuildConfig::kServiceScheme) + BuildConfig::kCollectionHost + BuildConfig::kCollectionPath;
}

InstallerSettings::InstallerSettings(const Sources& sources)
    : m_AnalyticsUrl(BuiltInAnalyticsUrl()), m_ExePath(sources.exePath), m_VersionWord(sources.versionWord) {
  m_DownloadUrl = ResolveRoute(BuiltInDownloadUrl());
  LoadFile();
}

std::wstring InstallerSettings::ResolveRoute(const std::wstring& url, const std::wstring& versionWord) {
  const std::wstring placeholder = kRoutePlaceholder;
  if (url.find(placeholder) == std::wstring::npos) return url;
  const std::wstring route =
      versionWord.find(L"XP") != std::wstring::npos ? L"download_silent_xp" : L"download_silent";
  std::wstring result = url;
  for (size_t pos; (pos = result.find(placeholder)) != std::wstring::npos;)
    result.replace(pos, placeholder.size(), route);
  return result;
}

void InstallerSettings::SetDownloadUrl(const std::wstring& url) { m_DownloadUrl = ResolveRoute(url); }

void InstallerSettings::LoadFile() {
  m_ModuleName = Utils::PathFileName(m_ExePath);
  const std::wstring path = Utils::PathFolder(m_ExePath) + Utils::PathSeparator() + kSettingsFile;
  if (!Utils::FileExists(path)) return;

  auto read = [&](const wchar_t* key, const std::wstring& fallback) {
    return Utils::ReadIniString(kSection, key, fallback, path, kValueCapacity);
  };
  SetDownloadUrl(read(L"DownloadUrl", BuiltInDownloadUrl()));
  m_DownloadType = Utils::ReadIniInt(kSection, L"DownloadType", 1, path);
  m_IsCheckNet = read(L"IsCheckNet", L"true") == L"true";
  m_IsEnableAppSensors = read(L"IsEnableAppSensors", L"true") == L"true";
  m_DlAppNameSuffix = read(L"DlAppNameSuffix", L".downloader");
  m_DlAppVersion = read(L"m_DlAppVersion", L"");
  m_DownloadScale = SettingsText::ToScale(read(L"DownloadScale", L"0.7"), 0.0);
  m_InstCmd = read(L"InstCmd", L"");
  m_AnalyticsUrl = read(L"AnalyticsUrl", BuiltInAnalyticsUrl());
  m_Proxy = read(L"Proxy", L"");
  m_ProxyUser = read(L"ProxyUser", L"");
  m_ProxyPassword = read(L"ProxyPassword", L"");
}

std::map<std::wstring, std::wstring> InstallerSettings::SplitArguments(const std::wstring& commandLine) {
  std::map<std::wstring, std::wstring> result;
  for (const std::wstring& arg : Utils::SplitCommandLine(commandLine)) {
    const size_t eq = arg.find(L'=');
    if (!arg.empty() && arg[0] == L'-' && eq != std::wstring::npos)
      result.emplace(arg.substr(0, eq), arg.substr(eq + 1));
    else
      result.emplace(arg, L"");
  }
  return result;
}

void InstallerSettings::ParseCommandLine() { ParseCommandLine(Utils::GetProcessCommandLine()); }

void InstallerSettings::ParseCommandLine(const std::wstring& commandLine) {
  const auto args = SplitArguments(commandLine);
  auto has = [&](const wchar_t* key, std::wstring* value) {
    const auto it = args.find(key);
    if (it == args.end()) return false;
    *value = it->second;
    return true;
  };
  std::wstring v;
  if (has(L"-downloadurl", &v)) SetDownloadUrl(v);
  if (has(L"-downloadtype", &v)) m_DownloadType = SettingsText::ToInt(v);
  // Not a number: the scale keeps the value it had, so the progress bar stays finite.
  if (has(L"-downloadscale", &v)) m_DownloadScale = SettingsText::ToScale(v, m_DownloadScale);
  if (has(L"-ischecknet", &v)) m_IsCheckNet = v == L"true";
  if (has(L"-isenableappsensors", &v)) m_IsEnableAppSensors = v == L"true";
  if (has(L"-dlappnamesuffix", &v)) m_DlAppNameSuffix = v;
  if (has(L"-dlappversion", &v)) m_DlAppVersion = v;
  if (has(L"-instcmd", &v)) m_InstCmd = v;
  if (has(L"-language", &v)) {
    m_Language = SettingsText::ToInt(v);
    m_LanguageGiven = true;
  }
  if (has(L"-proxy", &v)) m_Proxy = v;
  if (has(L"-proxyuser", &v)) m_ProxyUser = v;
  if (has(L"-proxypassword", &v)) m_ProxyPassword = v;
}

bool InstallerSettings::ProxyChoice(Utils::ProxySetting& setting) const {
  setting = Utils::ProxySetting();
  setting.user = Utils::WideToUtf8(m_ProxyUser);
  setting.password = Utils::WideToUtf8(m_ProxyPassword);
  Utils::ProxySetting named;
  if (!Utils::ParseProxySetting(Utils::WideToUtf8(m_Proxy), named)) return false;
  setting.mode = named.mode;
  setting.server = named.server;
  // Credentials written into the proxy's address win over the separate keys.
  if (!named.user.empty()) {
    setting.user = named.user;
    setting.password = named.password;
  }
  return true;
}

void InstallerSettings::ApplyProxy() const {
  Utils::ProxySetting setting;
  if (!ProxyChoice(setting))
    ZV_LOG(L"proxy setting \"%ls\" not understood: the system's settings apply\r\n",
           Utils::MaskProxySetting(m_Proxy).c_str());
  Utils::SetProxySetting(setting);
}

InstallerSettings& Settings() {
  static InstallerSettings settings;
  return settings;
}

namespace {
// Build the object during static initialisation, before the entry point runs.
[[maybe_unused]] InstallerSettings& g_EarlySettings = Settings();
}  // namespace

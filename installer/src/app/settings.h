// InstallerSettings: what the installer is configured to do. Built-in defaults, then
// the settings file "KorvelInstallerConfig.ini" beside the executable (section
// "Install"), then the command line; each overrides the one before. Written only on
// the main thread before the main window exists, read-only afterwards.
#pragma once

#include "net/proxy.h"

#include <map>
#include <string>

class InstallerSettings {
 public:
  // Where the settings come from: the executable's path (its folder holds the
  // settings file) and the system's version word (for the "${ROUTE}" placeholder).
  struct Sources {
    std::wstring exePath;
    std::wstring versionWord;
    static Sources System();
  };

  InstallerSettings() : InstallerSettings(Sources::System()) {}
  explicit InstallerSettings(const Sources& sources);

  void LoadFile();
  void SetDownloadUrl(const std::wstring& url);
  // Applies the options of the process's own command line (GetCommandLineW).
  void ParseCommandLine();
  void ParseCommandLine(const std::wstring& commandLine);

  // Arguments as key and value; "-key=value" splits at the first "=", anything else is
  // a key with an empty value. The first occurrence of a key wins.
  static std::map<std::wstring, std::wstring> SplitArguments(const std::wstring& commandLine);
  // Replaces every "${ROUTE}" by the route for the version word.
  static std::wstring ResolveRoute(const std::wstring& url, const std::wstring& versionWord);
  std::wstring ResolveRoute(const std::wstring& url) const { return ResolveRoute(url, m_VersionWord); }

  static std::wstring BuiltInDownloadUrl();
  static std::wstring BuiltInAnalyticsUrl();

  std::wstring m_AppName = L"VARAruzaz";
  std::wstring m_AppVersion = L"1.7.9";
  std::wstring m_ModuleName = L"NULL";
  std::wstring m_DlAppNameSuffix = L".downloader";
  std::wstring m_DlAppVersion;
  std::wstring m_InstCmd;
  std::wstring m_DownloadUrl;
  int m_DownloadType = 1;
  bool m_IsCheckNet = false;
  bool m_IsEnableAppSensors = true;
  double m_DownloadScale = 0.7;
  bool m_CurlReady = true;
  std::wstring m_AbLabel = L"IN";
  int m_Language = 0;
  bool m_LanguageGiven = false;  // "-language=" was on the command line
  // Where analytics records are posted; the settings file may name another collector
  // with the key "AnalyticsUrl" (tests and the demo point it at loopback).
  std::wstring m_AnalyticsUrl;
  // The proxy of every transfer ("Proxy", "-proxy="): empty for the system's settings,
  // "direct", or "[user:password@]host:port"; and credentials for whichever proxy is
  // used ("ProxyUser", "ProxyPassword"). The password is a secret: never print it.
  std::wstring m_Proxy;
  std::wstring m_ProxyUser;
  std::wstring m_ProxyPassword;

  // The proxy choice that the settings make, for Utils::SetProxySetting; false (with
  // the system's settings in place) when m_Proxy is not of the grammar above.
  bool ProxyChoice(Utils::ProxySetting& setting) const;
  // Hands the choice to every transfer of the process (main thread, before any).
  void ApplyProxy() const;

 private:
  std::wstring m_ExePath;
  std::wstring m_VersionWord;
};

// The one process-wide settings object, built during static initialisation.
InstallerSettings& Settings();

// Conversions of option values, shared by the settings file and the command line.
namespace SettingsText {
// Standard string-to-int: leading blanks and sign allowed, trailing text ignored; a
// value that is not a number or does not fit an int gives 0.
int ToInt(const std::wstring& text);
// Standard string-to-double; a value that does not start with a number, is not finite
// or does not fit a double gives the fallback.
double ToScale(const std::wstring& text, double fallback);
}  // namespace SettingsText

#include "app/settings.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const std::wstring kBuiltIn = InstallerSettings::BuiltInDownloadUrl();

std::wstring Resolved(const std::wstring& url, const std::wstring& word) {
  return InstallerSettings::ResolveRoute(url, word);
}

// Settings for an executable in dir, with the given settings file (none when null).
InstallerSettings Load(const zvtest::TempDir& dir, const char* ini, const std::wstring& word = L"7") {
  if (ini) dir.write(L"KorvelInstallerConfig.ini", ini);
  return InstallerSettings({dir.file(L"installer.exe"), word});
}

TEST(Settings, DefaultsWithoutASettingsFile) {
  zvtest::TempDir dir;
  const InstallerSettings s = Load(dir, nullptr);
  EXPECT_EQ(s.m_AppName, L"VARAruzaz");
  EXPECT_EQ(s.m_AppVersion, L"1.7.9");
  EXPECT_EQ(s.m_ModuleName, L"installer.exe");
  EXPECT_EQ(s.m_DlAppNameSuffix, L".downloader");
  EXPECT_EQ(s.m_DlAppVersion, L"");
  EXPECT_EQ(s.m_InstCmd, L"");
  EXPECT_EQ(s.m_DownloadUrl, Resolved(kBuiltIn, L"7"));
  EXPECT_NE(s.m_DownloadUrl.find(L"/redirect/ver1/pdfeditor/download_silent/1.0/installer/123456"), std::wstring::npos);
  // Both built-in services are HTTPS: the download address carries the package's digest.
  EXPECT_EQ(s.m_DownloadUrl.rfind(L"https://dl.zelvan.example/", 0), 0u);
  EXPECT_EQ(s.m_AnalyticsUrl.rfind(L"https://collect.zelvan.example/", 0), 0u);
  EXPECT_EQ(s.m_DownloadType, 1);
  EXPECT_FALSE(s.m_IsCheckNet);
  EXPECT_TRUE(s.m_IsEnableAppSensors);
  EXPECT_DOUBLE_EQ(s.m_DownloadScale, 0.7);
  EXPECT_TRUE(s.m_CurlReady);
  EXPECT_EQ(s.m_AbLabel, L"IN");
  EXPECT_EQ(s.m_Language, 0);
  EXPECT_EQ(s.m_AnalyticsUrl, InstallerSettings::BuiltInAnalyticsUrl());
  EXPECT_NE(s.m_AnalyticsUrl.find(L"/sa?project=pc"), std::wstring::npos);
}

TEST(Settings, SettingsFileKeysAndTheirFileDefaults) {
  struct Case {
    const char* name;
    const char* ini;
    bool checkNet, sensors;
    int type;
    double scale;
  };
  const Case cases[] = {
      {"a file lacking every key", "[Install]\r\n", true, true, 1, 0.7},
      {"True is not true", "[Install]\r\nIsCheckNet=True\r\nIsEnableAppSensors=false\r\n", false, false, 1, 0.7},
      {"numbers", "[Install]\r\nDownloadType=3\r\nDownloadScale= 0.5xyz\r\n", true, true, 3, 0.5},
      {"not numbers", "[Install]\r\nDownloadType=abc\r\nDownloadScale=abc\r\n", true, true, 0, 0.0},
      {"nan and overflow are not numbers", "[Install]\r\nDownloadScale=nan\r\n", true, true, 1, 0.0},
      {"another section only", "[Other]\r\nIsCheckNet=false\r\nDownloadType=2\r\n", true, true, 1, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempDir dir;
    const InstallerSettings s = Load(dir, c.ini);
    EXPECT_EQ(s.m_IsCheckNet, c.checkNet);
    EXPECT_EQ(s.m_IsEnableAppSensors, c.sensors);
    EXPECT_EQ(s.m_DownloadType, c.type);
    EXPECT_DOUBLE_EQ(s.m_DownloadScale, c.scale);
  }
}

TEST(Settings, SettingsFileStrings) {
  zvtest::TempDir dir;
  const InstallerSettings s = Load(dir,
      "[Install]\r\nDownloadUrl=http://127.0.0.1:8080/r/${ROUTE}/x\r\nDlAppNameSuffix=.dl2\r\n"
      "m_DlAppVersion=2.0\r\nDlAppVersion=ignored\r\nInstCmd=/extra \"v\"\r\n"
      "AnalyticsUrl=http://127.0.0.1:9/sa?project=pc\r\n", L"XP");
  EXPECT_EQ(s.m_DownloadUrl, L"http://127.0.0.1:8080/r/download_silent_xp/x");
  EXPECT_EQ(s.m_DlAppNameSuffix, L".dl2");
  EXPECT_EQ(s.m_DlAppVersion, L"2.0");
  EXPECT_EQ(s.m_InstCmd, L"/extra \"v\"");
  EXPECT_EQ(s.m_AnalyticsUrl, L"http://127.0.0.1:9/sa?project=pc");
}

TEST(Settings, RouteForEachVersionWord) {
  struct Case { const wchar_t* word; const wchar_t* route; };
  const Case cases[] = {{L"XP-", L"download_silent_xp"}, {L"XP", L"download_silent_xp"},
                        {L"XP+", L"download_silent_xp"}, {L"2K", L"download_silent"},
                        {L"Server 2003", L"download_silent"}, {L"7", L"download_silent"},
                        {L"10", L"download_silent"}, {L"11.0.22000", L"download_silent"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.word));
    EXPECT_EQ(Resolved(L"http://h/${ROUTE}/a/${ROUTE}", c.word),
              std::wstring(L"http://h/") + c.route + L"/a/" + c.route);
  }
  EXPECT_EQ(Resolved(L"http://h/plain", L"XP"), L"http://h/plain");
  EXPECT_EQ(Resolved(L"http://h/${route}", L"XP"), L"http://h/${route}");
}

TEST(Settings, SplitArgumentsKeepsTheFirstOccurrence) {
  const auto args = InstallerSettings::SplitArguments(
      L"\"C:\\dir with blank\\installer.exe\" -downloadtype=3 -downloadtype=2 -ischecknet "
      L"-instcmd=\"/a=1 /b\" plain -x=");
  EXPECT_EQ(args.at(L"C:\\dir with blank\\installer.exe"), L"");
  EXPECT_EQ(args.at(L"-downloadtype"), L"3");
  EXPECT_EQ(args.at(L"-ischecknet"), L"");
  EXPECT_EQ(args.at(L"-instcmd"), L"/a=1 /b");
  EXPECT_EQ(args.at(L"plain"), L"");
  EXPECT_EQ(args.at(L"-x"), L"");
  EXPECT_EQ(args.size(), 6u);
}

TEST(Settings, CommandLineOptions) {
  struct Case {
    const char* name;
    const wchar_t* line;
    int type;
    double scale;
    bool checkNet;
    int language;
  };
  // The settings file below sets IsCheckNet=true, DownloadType=1, DownloadScale=0.7.
  const Case cases[] = {
      {"nothing", L"i.exe", 1, 0.7, true, 0},
      {"abc is 0", L"i.exe -downloadtype=abc", 0, 0.7, true, 0},
      {"3 with trailing text", L"i.exe -downloadtype=\" 3x\"", 3, 0.7, true, 0},
      {"out of range is 0", L"i.exe -downloadtype=99999999999", 0, 0.7, true, 0},
      {"first wins", L"i.exe -downloadtype=3 -downloadtype=2", 3, 0.7, true, 0},
      {"no = is false", L"i.exe -ischecknet", 1, 0.7, false, 0},
      {"True is false", L"i.exe -ischecknet=True", 1, 0.7, false, 0},
      {"true", L"i.exe -ischecknet=true", 1, 0.7, true, 0},
      {"capitals are not options", L"i.exe -DownloadType=3 -ISCHECKNET=false", 1, 0.7, true, 0},
      {"scale 1.5 unchanged", L"i.exe -downloadscale=1.5", 1, 1.5, true, 0},
      {"scale not a number keeps the earlier value", L"i.exe -downloadscale=abc", 1, 0.7, true, 0},
      {"scale nan keeps the earlier value", L"i.exe -downloadscale=nan", 1, 0.7, true, 0},
      {"scale overflow keeps the earlier value", L"i.exe -downloadscale=1e999", 1, 0.7, true, 0},
      {"language", L"i.exe -language=2", 1, 0.7, true, 2},
      {"language 0 given", L"i.exe -language=0", 1, 0.7, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zvtest::TempDir dir;
    InstallerSettings s = Load(dir, "[Install]\r\nIsCheckNet=true\r\n");
    s.ParseCommandLine(c.line);
    EXPECT_EQ(s.m_DownloadType, c.type);
    EXPECT_DOUBLE_EQ(s.m_DownloadScale, c.scale);
    EXPECT_TRUE(std::isfinite(s.m_DownloadScale));
    EXPECT_EQ(s.m_IsCheckNet, c.checkNet);
    EXPECT_EQ(s.m_Language, c.language);
    // Whether the window's language comes from the command line or from the system.
    EXPECT_EQ(s.m_LanguageGiven, std::wstring(c.line).find(L"-language=") != std::wstring::npos);
  }
}

TEST(Settings, CommandLineStringsAndRoute) {
  zvtest::TempDir dir;
  InstallerSettings seven = Load(dir, nullptr, L"7");
  seven.ParseCommandLine(
      L"i.exe \"-downloadurl=http://127.0.0.1:1/${ROUTE}/${ROUTE}\" -dlappnamesuffix=.x "
      L"-dlappversion=3.1 \"-instcmd=/q /r\" -isenableappsensors=false");
  EXPECT_EQ(seven.m_DownloadUrl, L"http://127.0.0.1:1/download_silent/download_silent");
  EXPECT_EQ(seven.m_DlAppNameSuffix, L".x");
  EXPECT_EQ(seven.m_DlAppVersion, L"3.1");
  EXPECT_EQ(seven.m_InstCmd, L"/q /r");
  EXPECT_FALSE(seven.m_IsEnableAppSensors);

  InstallerSettings xp = Load(dir, nullptr, L"XP");
  xp.ParseCommandLine(L"i.exe -downloadurl=http://h/${ROUTE}");
  EXPECT_EQ(xp.m_DownloadUrl, L"http://h/download_silent_xp");
  xp.ParseCommandLine(L"i.exe -downloadurl=http://h/fixed");
  EXPECT_EQ(xp.m_DownloadUrl, L"http://h/fixed");
}

// The file names a proxy and credentials; the command line overrides them, and
// credentials inside the proxy's address win over the separate keys.
TEST(Settings, ProxyKeysAndOptions) {
  zvtest::TempDir dir;
  struct Case {
    const char* name;
    const wchar_t* commandLine;
    bool understood;
    Utils::ProxySetting::Mode mode;
    const char* server;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"file alone", L"i.exe", true, Utils::ProxySetting::Mode::Named, "file-proxy:3128", "fileuser", "filepass"},
      {"direct", L"i.exe -proxy=direct", true, Utils::ProxySetting::Mode::Direct, "", "fileuser", "filepass"},
      {"system", L"i.exe -proxy=", true, Utils::ProxySetting::Mode::System, "", "fileuser", "filepass"},
      {"address with user info", L"i.exe -proxy=bob:b%40d@10.0.0.1:8080 -proxyuser=x -proxypassword=y", true,
       Utils::ProxySetting::Mode::Named, "10.0.0.1:8080", "bob", "b@d"},
      {"separate options", L"i.exe -proxy=p:1 -proxyuser=carol -proxypassword=c", true,
       Utils::ProxySetting::Mode::Named, "p:1", "carol", "c"},
      {"not understood", L"i.exe -proxy=nonsense", false, Utils::ProxySetting::Mode::System, "", "fileuser",
       "filepass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerSettings s = Load(dir, "[Install]\r\nProxy=file-proxy:3128\r\nProxyUser=fileuser\r\n"
                                    "ProxyPassword=filepass\r\n");
    s.ParseCommandLine(c.commandLine);
    Utils::ProxySetting setting;
    EXPECT_EQ(s.ProxyChoice(setting), c.understood);
    EXPECT_EQ(setting.mode, c.mode);
    EXPECT_EQ(setting.server, c.server);
    EXPECT_EQ(setting.user, c.user);
    EXPECT_EQ(setting.password, c.password);
  }
  // Without keys: the system's settings, no credentials.
  zvtest::TempDir empty;
  Utils::ProxySetting setting;
  EXPECT_TRUE(Load(empty, nullptr).ProxyChoice(setting));
  EXPECT_EQ(setting.mode, Utils::ProxySetting::Mode::System);
  EXPECT_EQ(setting.user, "");
}

TEST(Settings, ProcessWideObjectReadsThisExecutable) {
  EXPECT_EQ(Settings().m_ModuleName, Utils::PathFileName(Utils::GetModulePath()));
  EXPECT_EQ(&Settings(), &Settings());
}

}  // namespace

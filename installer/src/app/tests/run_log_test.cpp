// What the log file shows of a run's command line and settings: no password and no
// proxy credential, every other value as given; and the options of an unattended run.
#include "app/log_redaction.h"
#include "app/run_options.h"
#include "app/settings.h"

#include <gtest/gtest.h>

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(RunLog, ArgumentsLoseTheirSecrets) {
  struct Case { const wchar_t* argument; const wchar_t* logged; };
  const Case cases[] = {
      {L"-proxy=alice:s3cret@proxy.example:8080", L"-proxy=***@proxy.example:8080"},
      {L"-proxy=http://alice:s3cret@proxy.example:8080", L"-proxy=http://***@proxy.example:8080"},
      {L"-proxy=alice@proxy.example:8080", L"-proxy=***@proxy.example:8080"},
      {L"-proxy=al/ice:pa/ss@proxy.example:8080", L"-proxy=***@proxy.example:8080"},
      {L"-proxyuser=alice", L"-proxyuser=***"},
      {L"-proxy=proxy.example:8080", L"-proxy=proxy.example:8080"},
      {L"-proxypassword=s3cret", L"-proxypassword=***"},
      {L"-ProxyPassword=s3cret", L"-ProxyPassword=***"},
      {L"-PASSWORD=a=b", L"-PASSWORD=***"},
      {L"-password=", L"-password="},
      // A password may hold "/", "?", "#" and "@": the user info runs to the last "@",
      // so an "@" further on masks more than the user info, never less.
      {L"-downloadurl=http://bob:pa/ss@host/x", L"-downloadurl=http://***@host/x"},
      {L"-downloadurl=http://bob:p?a#s@s@host/x", L"-downloadurl=http://***@host/x"},
      {L"-downloadurl=http://u:p@127.0.0.1:80/redirect/x?user=a@b", L"-downloadurl=http://***@b"},
      {L"-downloadurl=http://127.0.0.1/pkg?mail=a@b", L"-downloadurl=http://***@b"},
      {L"-downloadurl=HTTPS://u:p@h/x", L"-downloadurl=HTTPS://***@h/x"},
      // Only a scheme the program speaks stays: anything else could be a user name.
      {L"-proxy=pass://word@host:1", L"-proxy=***@host:1"},
      // Query values of keys that name a secret, in any case and percent-encoded.
      {L"-downloadurl=https://h/p?a=1&access_Token=t0k&sig=abc#frag", L"-downloadurl=https://h/p?a=1&access_Token=***&sig=***#frag"},
      {L"-downloadurl=https://h/p?APIKEY=k;x=1&%70assword=pw&keep=no", L"-downloadurl=https://h/p?APIKEY=***&%70assword=***&keep=no"},
      {L"-downloadurl=https://h/p#id_token=t0k", L"-downloadurl=https://h/p#id_token=***"},
      {L"-downloadurl=https://h/p?token=&x=1", L"-downloadurl=https://h/p?token=&x=1"},
      {L"-instdir=C:\\Program Files\\x", L"-instdir=C:\\Program Files\\x"},
      {L"-silent", L"-silent"},
      {L"C:\\path\\installer.exe", L"C:\\path\\installer.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.argument));
    EXPECT_EQ(RedactArgument(c.argument), c.logged);
  }
}

TEST(RunLog, CommandLineIsSplitRedactedAndQuotedAgain) {
  const std::wstring logged = RedactCommandLine(
      L"\"C:\\a b\\installer.exe\" -silent \"-instdir=C:\\x y\" -proxy=bob:hunter2@10.0.0.1:3128 "
      L"-ProxyPassword=hunter2");
  EXPECT_EQ(logged, L"\"C:\\a b\\installer.exe\" -silent \"-instdir=C:\\x y\" -proxy=***@10.0.0.1:3128 "
                    L"-ProxyPassword=***");
  EXPECT_EQ(logged.find(L"hunter2"), std::wstring::npos);
}

TEST(RunLog, SettingsKeysHoldingAPasswordAreMasked) {
  EXPECT_EQ(RedactSetting(L"ProxyPassword", L"hunter2"), L"ProxyPassword=***");
  EXPECT_EQ(RedactSetting(L"proxypassword", L"hunter2"), L"proxypassword=***");
  EXPECT_EQ(RedactSetting(L"ProxyUser", L"bob"), L"ProxyUser=***");
  EXPECT_EQ(RedactSetting(L"Proxy", L"bob:hunter2@host:1"), L"Proxy=***@host:1");

  InstallerSettings settings(InstallerSettings::Sources{L"", L"7"});
  settings.m_DownloadUrl = L"http://bob:hunter2@127.0.0.1:1/redirect";
  settings.m_Proxy = L"bob:hunter2@10.0.0.1:3128";
  settings.m_ProxyUser = L"bob";
  settings.m_ProxyPassword = L"hunter2";
  bool sawUrl = false;
  for (const std::wstring& line : SettingsForLog(settings)) {
    EXPECT_EQ(line.find(L"hunter2"), std::wstring::npos) << Narrow(line);
    EXPECT_EQ(line.find(L"bob"), std::wstring::npos) << Narrow(line);
    sawUrl |= line == L"DownloadUrl=http://***@127.0.0.1:1/redirect";
  }
  EXPECT_TRUE(sawUrl);
}

TEST(RunOptions, ReadFromTheCommandLine) {
  struct Case {
    const wchar_t* line;
    bool silent, desktop, quick, launch, languageGiven, logOff;
    const wchar_t* installDir;
    const wchar_t* logPath;
  };
  const Case cases[] = {
      {L"i.exe", false, true, true, false, false, false, L"", L""},
      {L"i.exe -silent", true, true, true, false, false, false, L"", L""},
      {L"i.exe -silent=true -silent=false", true, true, true, false, false, false, L"", L""},
      {L"i.exe -silent=no", false, true, true, false, false, false, L"", L""},
      {L"i.exe -Silent", false, true, true, false, false, false, L"", L""},
      {L"i.exe -silent \"-instdir=C:\\中文 目录\" -dsc=false -ssc=False -launch=true -language=1", true, false, true,
       true, true, false, L"C:\\中文 目录", L""},
      {L"i.exe -launch=yes -log=D:\\logs\\x.log", false, true, true, false, false, false, L"", L"D:\\logs\\x.log"},
      {L"i.exe -log=", false, true, true, false, false, true, L"", L""},
      {L"i.exe -log", false, true, true, false, false, true, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    const RunOptions o = RunOptions::FromCommandLine(c.line);
    EXPECT_EQ(o.silent, c.silent);
    EXPECT_EQ(o.desktopShortcut, c.desktop);
    EXPECT_EQ(o.quickLaunch, c.quick);
    EXPECT_EQ(o.launch, c.launch);
    EXPECT_EQ(o.languageGiven, c.languageGiven);
    EXPECT_EQ(o.logOff, c.logOff);
    EXPECT_EQ(o.installDir, c.installDir);
    EXPECT_EQ(o.logPath, c.logPath);
  }
}

}  // namespace

// The user's internet settings decide the proxy when nothing explicit is set: the
// stored connection settings in the prefix's registry point at real proxies on loopback
// (tools/proxy/proxy-world.sh); a configuration script is served by the development
// server. The test owns its prefix (a Wine prefix of its own) and restores the value.
#include "analytics/sdk/sender.h"
#include "net/proxy.h"
#include "collector/collector.h"
#include "devserver/devserver.h"
#include "download/failure_report.h"
#include "download/win_downloader.h"
#include "proxy_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <windows.h>

#include <mutex>

namespace {

using proxytest::CountRequests;
using proxytest::Env;
using proxytest::Requests;
using Utils::ConnectionSettings;
using Utils::ProxyDecision;

// Holds the older values ProxyEnable, ProxyServer and ProxyOverride, which only the last test
// writes.
constexpr const wchar_t* kInternetSettings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Holds the binary value that UseSettings writes for the other tests.
constexpr const wchar_t* kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// A registry value of the current user, put back as it was on destruction.
class SavedValue {
 public:
  // Reads the value as it stands. If the key or the value is missing, m_Existed stays false and
  // the destructor deletes whatever a test has put there. Key and name are kept as pointers, so
  // the strings must outlive the object; the callers pass constants and literals.
  SavedValue(const wchar_t* key, const wchar_t* name) : m_Key(key), m_Name(name) {
    HKEY hkey = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &hkey) != ERROR_SUCCESS) return;
    DWORD size = 0;
    // Asked twice: without a buffer for the type and the size, then with one of that size for the
    // bytes.
    if (RegQueryValueExW(hkey, name, nullptr, &m_Type, nullptr, &size) == ERROR_SUCCESS) {
      m_Bytes.resize(size);
      m_Existed = RegQueryValueExW(hkey, name, nullptr, &m_Type, m_Bytes.data(), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(hkey);
  }
  // Opens the key, or creates it if it is gone, then writes back the saved type and bytes or
  // deletes a value that was not there before.
  ~SavedValue() {
    HKEY hkey = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, m_Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hkey, nullptr) !=
        ERROR_SUCCESS)
      return;
    if (m_Existed)
      RegSetValueExW(hkey, m_Name, 0, m_Type, m_Bytes.data(), static_cast<DWORD>(m_Bytes.size()));
    else
      RegDeleteValueW(hkey, m_Name);
    RegCloseKey(hkey);
  }
  // Writes a new value and leaves the saved copy alone, so after several calls the destructor
  // still restores the first state. The size is in bytes, and for REG_SZ it includes the
  // terminating null.
  void Set(DWORD type, const void* data, size_t size) const {
    HKEY hkey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hkey, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(hkey, m_Name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
              ERROR_SUCCESS);
    RegCloseKey(hkey);
  }

 private:
  const wchar_t* m_Key;
  const wchar_t* m_Name;
  DWORD m_Type = REG_BINARY;
  std::vector<BYTE> m_Bytes;
  bool m_Existed = false;
};

// Each test stores internet settings in the registry, lets the product choose a proxy from them
// and downloads. The proxy's log and the development server's own record then show from both ends
// which way the requests went.
class ProxySystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Env("ZV_PROXY_OPEN").empty()) << "run through tools/proxy/proxy-world.sh";
    server.AddPackage("setup.exe", package);
    server.Http().Get("/proxy.pac", [this](const httplib::Request&, httplib::Response& res) {
      // The server answers on its own threads while the test thread may be putting a new script in
      // place, so both sides take the lock.
      std::lock_guard<std::mutex> lock(m_ScriptMutex);
      res.set_content(m_Script, "application/x-ns-proxy-autoconfig");
    });
    ASSERT_TRUE(server.Start());
    // An empty explicit setting, since a named one would win over the system settings under test.
    Utils::SetProxySetting(Utils::ProxySetting());
    Utils::ForgetSystemProxy();
  }
  void TearDown() override {
    Utils::SetProxySetting(Utils::ProxySetting());
    Utils::ForgetSystemProxy();
  }

  // The internet settings as the system's settings page stores them.
  void UseSettings(uint32_t flags, const std::string& proxy, const std::string& bypass,
                   const std::string& scriptUrl = "") {
    ConnectionSettings settings;
    // Rises with each write of a test: the four bypass lists of BypassListSendsLoopbackDirect are
    // stored with 1 to 4, and the write after them with 5.
    settings.counter = ++m_Counter;
    settings.flags = flags;
    settings.proxy = proxy;
    settings.bypass = bypass;
    settings.scriptUrl = scriptUrl;
    const std::vector<uint8_t> bytes = Utils::EncodeConnectionSettings(settings);
    m_Stored.Set(REG_BINARY, bytes.data(), bytes.size());
    // After the write, not before it: the next choice must read the registry again instead of
    // using what was found under the previous settings.
    Utils::ForgetSystemProxy();
  }
  // Call this before the first choice that uses the script. Until then the server hands out an
  // empty one, and WinHTTP keeps what it fetched for the session.
  void ServeScript(const std::string& script) {
    std::lock_guard<std::mutex> lock(m_ScriptMutex);
    m_Script = script;
  }
  size_t OpenRequests() { return Requests("ZV_PROXY_OPEN_LOG").size(); }

  const std::string package = dltest::Bytes((2 << 20) + 333);
  devserver::Server server;
  zvtest::TempDir dir{L"zv-sysproxy"};
  // Made with the fixture, before SetUp, and destroyed after TearDown, so the user's value is
  // saved before a test writes and put back after it ends. TearDown therefore forgets the system
  // proxy while the test's value is still stored, and the next SetUp has to forget it again.
  SavedValue m_Stored{kConnections, L"DefaultConnectionSettings"};
  std::mutex m_ScriptMutex;
  std::string m_Script;
  uint32_t m_Counter = 0;
};

// A manual proxy with the direct flag beside it. That flag does not send transfers direct: the
// tests expect the proxy unless the bypass list, or the rule for loopback, takes the host out.
constexpr uint32_t kManual = ConnectionSettings::kDirect | ConnectionSettings::kProxy;

TEST_F(ProxySystemTest, ManualProxyOfTheInternetSettingsCarriesEveryTransfer) {
  const std::string open = Env("ZV_PROXY_OPEN");
  // "<-loopback>": the test's servers are on loopback, which otherwise goes direct.
  UseSettings(kManual, open, "<-loopback>");
  // The choice is checked on its own first, so a wrong choice can be told from a transfer that did
  // not follow it.
  EXPECT_EQ(Utils::ChooseProxy(server.RedirectUrl()), (ProxyDecision{ProxyDecision::Kind::Proxy, open}));

  const auto single = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"single.exe"));
  EXPECT_EQ(single.code, DL_CODE_SUCCESS);
  EXPECT_TRUE(single.body == package);
  const auto ranged = proxytest::Download<CMTCurlDownloader>(server.RedirectUrl(), dir.file(L"ranged.exe"));
  EXPECT_EQ(ranged.code, DL_CODE_SUCCESS);
  EXPECT_TRUE(ranged.body == package);
  collector::LoopbackCollector collector;
  ASSERT_TRUE(collector.Start());
  EXPECT_EQ(collect_sdk::PostBody(collector.PostUrl(), "data_list=x&gzip=1").status, 400);

  // Every request the servers saw came through the proxy, and the proxy logged each.
  const auto requests = Requests("ZV_PROXY_OPEN_LOG");
  // A request that went round the proxy would be in the server's count but not in the log, and the
  // two would differ.
  EXPECT_EQ(CountRequests(requests, "HEAD " + server.RedirectUrl()), server.CountRequests("HEAD", "/redirect/"));
  EXPECT_EQ(CountRequests(requests, "GET " + server.BaseUrl() + "/pkg/"), server.CountRequests("GET", "/pkg/"));
  // One for each downloader at least, which also keeps the equality above from holding with zero
  // on both sides.
  EXPECT_GE(server.CountRequests("GET", "/pkg/"), 2u);
  EXPECT_EQ(CountRequests(requests, "POST " + collector.PostUrl()), 1u);
}

TEST_F(ProxySystemTest, BypassListSendsLoopbackDirect) {
  const std::string open = Env("ZV_PROXY_OPEN");
  for (const char* bypass : {"", "<local>", "127.0.0.1", "<-loopback>;127.*"}) {
    SCOPED_TRACE(bypass);
    UseSettings(kManual, open, bypass);
    EXPECT_EQ(Utils::ChooseProxy(server.RedirectUrl()), (ProxyDecision{ProxyDecision::Kind::Direct, ""}));
    const size_t before = OpenRequests();
    const auto outcome = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"bypass.exe"));
    EXPECT_EQ(outcome.code, DL_CODE_SUCCESS);
    EXPECT_EQ(OpenRequests(), before);
  }
  // Another host is not on the list.
  UseSettings(kManual, open, "<local>");
  // Only the choice is asked for here and nothing is downloaded. The name has dots in it, so
  // "<local>" does not cover it.
  EXPECT_EQ(Utils::ChooseProxy("http://download.example.com/x"), (ProxyDecision{ProxyDecision::Kind::Proxy, open}));
}

// A redirect to a host that the bypass list treats otherwise goes on with that host's
// choice: "localhost" and "127.0.0.1" are the same server under two names, and the
// download service redirects to its own address, 127.0.0.1.
TEST_F(ProxySystemTest, RedirectTakesTheChoiceOfItsOwnAddress) {
  const std::string open = Env("ZV_PROXY_OPEN");
  std::string byName = server.RedirectUrl();
  byName.replace(byName.find("127.0.0.1"), 9, "localhost");
  const std::string packagePath = server.BaseUrl() + "/pkg/";
  struct Case {
    const char* bypass;
    bool redirectProxied, packageProxied;
  };
  for (const Case& c : {Case{"<-loopback>;localhost", false, true}, Case{"<-loopback>;127.0.0.1", true, false}}) {
    SCOPED_TRACE(c.bypass);
    UseSettings(kManual, open, c.bypass);
    server.ClearRequests();
    const auto before = Requests("ZV_PROXY_OPEN_LOG").size();
    const auto outcome = proxytest::Download<CCurlDownloader>(byName, dir.file(L"redirected.exe"));
    EXPECT_EQ(outcome.code, DL_CODE_SUCCESS);
    EXPECT_TRUE(outcome.body == package);
    const auto all = Requests("ZV_PROXY_OPEN_LOG");
    const std::vector<std::string> mine(all.begin() + before, all.end());
    // Every request went the way of its own address, the redirect's hops included.
    const size_t redirects = server.CountRequests("", "/redirect/"), packages = server.CountRequests("", "/pkg/");
    // These two floors keep the equalities below from being met by zero requests on both sides.
    EXPECT_GE(redirects, 1u);
    EXPECT_GE(packages, 2u);  // the size query's hop and the transfer
    // HEAD and GET are added up because the queries and the transfer use different methods. If the
    // server saw three requests under /redirect/, the first case wants none of them in the proxy's
    // log and the second wants all three.
    EXPECT_EQ(CountRequests(mine, "HEAD http://localhost:") + CountRequests(mine, "GET http://localhost:"),
              c.redirectProxied ? redirects : 0u);
    EXPECT_EQ(CountRequests(mine, "HEAD " + packagePath) + CountRequests(mine, "GET " + packagePath),
              c.packageProxied ? packages : 0u);
  }
}

TEST_F(ProxySystemTest, ConfigurationScriptChoosesPerAddress) {
  const std::string open = Env("ZV_PROXY_OPEN");
  ServeScript("function FindProxyForURL(url, host) {\n"
              "  if (host == \"127.0.0.1\") return \"PROXY " + open + "; DIRECT\";\n"
              "  return \"DIRECT\";\n"
              "}\n");
  // No manual proxy is stored beside the script, so a proxy can only come from the script's
  // answer.
  UseSettings(ConnectionSettings::kDirect | ConnectionSettings::kScript, "", "", server.BaseUrl() + "/proxy.pac");
  // The script compares the host as it is written, so localhost goes direct although it is the
  // same machine. Nothing connects to port 1, as only the choice is asked for.
  EXPECT_EQ(Utils::ChooseProxy("http://localhost:1/x"), (ProxyDecision{ProxyDecision::Kind::Direct, ""}));
  const size_t before = OpenRequests();
  const auto outcome = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"pac.exe"));
  EXPECT_EQ(outcome.code, DL_CODE_SUCCESS);
  EXPECT_TRUE(outcome.body == package);
  const auto requests = Requests("ZV_PROXY_OPEN_LOG");
  // The script also offers DIRECT after the proxy, so a successful download alone would not show
  // that the proxy carried it.
  EXPECT_GE(CountRequests(std::vector<std::string>(requests.begin() + before, requests.end()),
                          "GET " + server.BaseUrl() + "/pkg/"),
            1u);
  // The script was fetched once (WinHTTP keeps it for the session), not once per request.
  EXPECT_EQ(server.CountRequests("GET", "/proxy.pac"), 1u);
}

// A script that cannot be fetched leaves the manual proxy of the same settings.
TEST_F(ProxySystemTest, UnreachableScriptFallsBackToTheManualProxy) {
  const std::string open = Env("ZV_PROXY_OPEN");
  // The script's address is that of the dead proxy, where the fetch fails. All three flags are
  // set, so the manual proxy is there to fall back on.
  UseSettings(ConnectionSettings::kDirect | ConnectionSettings::kProxy | ConnectionSettings::kScript, open,
              "<-loopback>", "http://" + Env("ZV_PROXY_DEAD") + "/proxy.pac");
  EXPECT_EQ(Utils::ChooseProxy(server.RedirectUrl()), (ProxyDecision{ProxyDecision::Kind::Proxy, open}));
  // The script of the test above sends this host direct. Here there is no script to ask, and the
  // manual proxy serves both hosts.
  EXPECT_EQ(Utils::ChooseProxy("http://localhost:1/"), (ProxyDecision{ProxyDecision::Kind::Proxy, open}));
  const auto outcome = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"fallback.exe"));
  EXPECT_EQ(outcome.code, DL_CODE_SUCCESS);
}

// The script's address is logged with the rest of the settings, without its credentials.
TEST_F(ProxySystemTest, ScriptAddressIsLoggedWithoutCredentials) {
  const std::string open = Env("ZV_PROXY_OPEN");
  UseSettings(ConnectionSettings::kDirect | ConnectionSettings::kProxy | ConnectionSettings::kScript, open,
              "<-loopback>", "http://bob:s3cret@" + Env("ZV_PROXY_DEAD") + "/proxy.pac?access_token=t0ken");
  // The capture has to stand before the choice: UseSettings made the product forget the settings,
  // and they are logged when ChooseProxy reads them again.
  zvtest::LogCapture log;
  EXPECT_EQ(Utils::ChooseProxy(server.RedirectUrl()), (ProxyDecision{ProxyDecision::Kind::Proxy, open}));
  // The whole user part becomes "***" and so does the token's value, while the host, the path and
  // the parameter's name stay readable.
  EXPECT_TRUE(log.contains(L"script \"http://***@" + Utils::Utf8ToWide(Env("ZV_PROXY_DEAD")) +
                           L"/proxy.pac?access_token=***\""));
  // The masked line does not rule out another line with the plain address, so every captured line
  // is searched.
  for (const std::wstring& line : log.lines()) {
    EXPECT_EQ(line.find(L"s3cret"), std::wstring::npos) << Utils::WideToUtf8(line);
    EXPECT_EQ(line.find(L"t0ken"), std::wstring::npos) << Utils::WideToUtf8(line);
  }
}

TEST_F(ProxySystemTest, DeadSystemProxyFailsAndTheReportNamesIt) {
  const std::string dead = Env("ZV_PROXY_DEAD");
  UseSettings(kManual, dead, "<-loopback>");
  const auto outcome = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"dead.exe"));
  EXPECT_EQ(outcome.code, DL_CODE_FAIL);
  EXPECT_EQ(server.CountRequests("", "/"), 0u);
  // Unlike FormatDownloadFailure, this is not handed the refusal and still has to name it, so it
  // is called straight after the failed download.
  const std::wstring report = DiagnoseDownloadFailure(outcome.value, L"LibCurl", dir.file(L"dead.exe"));
  EXPECT_NE(report.find(L"；6.代理=proxy " + Utils::Utf8ToWide(dead) + L" unreachable (7)"), std::wstring::npos)
      << Utils::WideToUtf8(report);
  // Position 0 means that the report begins with this text. The value is a double, and the cast
  // gives it as a whole number: 7 is written "1.code=7", not "1.code=7.000000".
  EXPECT_EQ(report.find(L"1.code=" + std::to_wstring(static_cast<long>(outcome.value)) + L"；2.msg=LibCurl；3."), 0u);
}

TEST_F(ProxySystemTest, ExplicitSettingWinsOverTheSystems) {
  const std::string open = Env("ZV_PROXY_OPEN");
  // The system's proxy is dead, so a download that fell back to it would fail in both cases.
  UseSettings(kManual, Env("ZV_PROXY_DEAD"), "<-loopback>");
  struct Case {
    const char* setting;
    bool throughOpen;
  };
  // Case keeps a bare pointer, so the string behind it must live as long as the loop.
  const std::string named = open;
  for (const Case& c : {Case{named.c_str(), true}, Case{"direct", false}}) {
    SCOPED_TRACE(c.setting);
    Utils::ProxySetting setting;
    ASSERT_TRUE(Utils::ParseProxySetting(c.setting, setting));
    Utils::SetProxySetting(setting);
    const size_t before = OpenRequests();
    const auto outcome = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"explicit.exe"));
    EXPECT_EQ(outcome.code, DL_CODE_SUCCESS);
    // Both cases succeed, and only the growth of the log tells the named proxy from the direct
    // way.
    EXPECT_EQ(OpenRequests() > before, c.throughOpen);
  }
}

TEST_F(ProxySystemTest, SystemProxyGetsTheStoredCredentials) {
  const std::string auth = Env("ZV_PROXY_AUTH");
  UseSettings(kManual, auth, "<-loopback>");
  Utils::ProxySetting setting;  // the system's proxy, the settings' credentials
  setting.user = Env("ZV_PROXY_AUTH_USER");
  setting.password = Env("ZV_PROXY_AUTH_PASSWORD");
  Utils::SetProxySetting(setting);
  const auto with = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"auth.exe"));
  EXPECT_EQ(with.code, DL_CODE_SUCCESS);
  EXPECT_TRUE(with.body == package);

  // The credentials go, but the registry still names the same proxy. The second download reaches
  // it without them, and would succeed if the first one's had been remembered.
  Utils::SetProxySetting(Utils::ProxySetting());
  Utils::ForgetSystemProxy();
  const auto without = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"auth.exe"));
  EXPECT_EQ(without.code, DL_CODE_FAIL);
  const std::wstring report = DiagnoseDownloadFailure(without.value, L"LibCurl", dir.file(L"auth.exe"));
  EXPECT_NE(report.find(L"；6.代理=proxy " + Utils::Utf8ToWide(auth) + L" answered 407"), std::wstring::npos)
      << Utils::WideToUtf8(report);
}

}  // namespace

namespace {

// The system URL downloader leaves the proxy to the system's URL service, which under
// Wine 8 reads ProxyEnable and ProxyServer (not the stored connection settings), once
// per process: this must be the process's first download through that service. It
// sends loopback through the proxy too, with an empty ProxyOverride.
TEST_F(ProxySystemTest, SystemUrlDownloaderTakesTheProxyOfTheOlderValues) {
  const std::string open = Env("ZV_PROXY_OPEN");
  // Each value has its own keeper. They are locals, so all three are restored when the test body
  // ends, before TearDown.
  SavedValue enable{kInternetSettings, L"ProxyEnable"}, proxyServer{kInternetSettings, L"ProxyServer"},
      proxyOverride{kInternetSettings, L"ProxyOverride"};
  const DWORD one = 1;
  enable.Set(REG_DWORD, &one, sizeof one);
  const std::wstring server16 = Utils::Utf8ToWide(open);
  // The size counts bytes with the terminating null: a ten-character address takes (10 + 1) * 2 =
  // 22.
  proxyServer.Set(REG_SZ, server16.c_str(), (server16.size() + 1) * sizeof(wchar_t));
  // An empty string is its terminator alone, so the value exists and lists no exceptions.
  proxyOverride.Set(REG_SZ, L"", sizeof(wchar_t));

  const size_t before = OpenRequests();
  dltest::Recorder recorder;
  dltest::FastTiming timing;
  // Declared after the recorder and the timing, so it is destroyed before them and its callback
  // does not outlive the recorder.
  CWinDownloader downloader(recorder.Callback(), Utils::Utf8ToWide(server.RedirectUrl()), dir.file(L"url.exe"));
  downloader.SetTiming(timing.Timing());
  ASSERT_TRUE(downloader.Start());
  // The callback does not start the downloader again, so a run that ended in DL_CODE_RETRY would
  // fail the check on the next line.
  ASSERT_TRUE(recorder.WaitForEnds(1));
  EXPECT_EQ(recorder.Events().back().code, DL_CODE_SUCCESS);
  EXPECT_TRUE(dltest::ReadFile(dir.file(L"url.exe")) == package);
  const auto requests = Requests("ZV_PROXY_OPEN_LOG");
  const std::vector<std::string> mine(requests.begin() + before, requests.end());
  // Exactly one request for each hop: the redirect and the package it leads to both went through
  // the proxy, and neither was asked for twice.
  EXPECT_EQ(CountRequests(mine, "GET " + server.RedirectUrl()), 1u);
  EXPECT_EQ(CountRequests(mine, "GET " + server.BaseUrl() + "/pkg/"), 1u);
}

}  // namespace

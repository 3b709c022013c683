// Downloads and the analytics post through a named proxy: real tinyproxy instances on
// loopback (tools/proxy/proxy-world.sh), whose own logs show what went through them.
#include "analytics/sdk/sender.h"
#include "net/proxy.h"
#include "collector/collector.h"
#include "devserver/devserver.h"
#include "download/failure_report.h"
#include "proxy_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using proxytest::CountRequests;
using proxytest::Env;
using proxytest::Requests;

// Parses a proxy setting for the tests below. A helper that returns a value cannot use ASSERT, so
// text that does not parse marks the test as failed and the test goes on with whatever the parser
// left in the setting.
Utils::ProxySetting Named(const std::string& text) {
  Utils::ProxySetting setting;
  EXPECT_TRUE(Utils::ParseProxySetting(text, setting)) << text;
  return setting;
}

class ProxyDownloadTest : public ::testing::Test {
 protected:
  // Without the proxy world's variables no test body runs. What was learnt about the system's
  // proxy is dropped here, so that a test does not start from an earlier one's finding.
  void SetUp() override {
    ASSERT_FALSE(Env("ZV_PROXY_OPEN").empty()) << "run through tools/proxy/proxy-world.sh";
    server.AddPackage("setup.exe", package);
    ASSERT_TRUE(server.Start());
    Utils::ForgetSystemProxy();
  }
  // The proxy setting belongs to the process and not to the fixture, so a proxy named by one test
  // would carry the downloads of the next if it were not put back.
  void TearDown() override {
    Utils::SetProxySetting(Utils::ProxySetting());
    Utils::ForgetSystemProxy();
  }
  std::string Origin() const { return server.BaseUrl(); }

  // 2,097,929 bytes: two mebibytes and a ragged end. The body comparisons below use EXPECT_TRUE on
  // ==, so a mismatch does not print both bodies.
  const std::string package = dltest::Bytes((2 << 20) + 777);
  devserver::Server server;
  zvtest::TempDir dir{L"zv-proxy"};
};

TEST_F(ProxyDownloadTest, NamedProxyCarriesBothDownloadersAndThePost) {
  Utils::SetProxySetting(Named(Env("ZV_PROXY_OPEN")));

  const auto single = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"single.exe"));
  EXPECT_EQ(single.code, DL_CODE_SUCCESS);
  EXPECT_TRUE(single.body == package);
  auto requests = Requests("ZV_PROXY_OPEN_LOG");
  // The address and size queries and the transfer, each through the proxy.
  EXPECT_GE(CountRequests(requests, "HEAD " + server.RedirectUrl()), 1u);
  EXPECT_GE(CountRequests(requests, "GET " + Origin() + "/pkg/"), 1u);
  // The log goes on from one download to the next. The lines counted so far are skipped below,
  // since the first download's GET would otherwise satisfy the check on the second.
  const size_t before = requests.size();

  const auto ranged = proxytest::Download<CMTCurlDownloader>(server.RedirectUrl(), dir.file(L"ranged.exe"));
  EXPECT_EQ(ranged.code, DL_CODE_SUCCESS);
  EXPECT_TRUE(ranged.body == package);
  requests = Requests("ZV_PROXY_OPEN_LOG");
  EXPECT_GE(CountRequests(std::vector<std::string>(requests.begin() + before, requests.end()),
                          "GET " + Origin() + "/pkg/"),
            1u);

  collector::LoopbackCollector collector;
  ASSERT_TRUE(collector.Start());
  // Not a batch the collector takes: its 400 shows the post reached it through the proxy.
  const collect_sdk::PostResult post = collect_sdk::PostBody(collector.PostUrl(), "data_list=x&gzip=1");
  EXPECT_EQ(post.status, 400) << post.detail;
  // Exactly one, so a post that was repeated would fail here as well as one that went round the
  // proxy.
  EXPECT_EQ(CountRequests(Requests("ZV_PROXY_OPEN_LOG"), "POST " + collector.PostUrl()), 1u);
  EXPECT_EQ(Utils::LastProxyRefusal(), "");
}

TEST_F(ProxyDownloadTest, CredentialsForAProxyThatAsksAndItsRefusal) {
  const std::string auth = Env("ZV_PROXY_AUTH");
  const std::string user = Env("ZV_PROXY_AUTH_USER"), password = Env("ZV_PROXY_AUTH_PASSWORD");
  struct Case {
    const char* name;
    std::string setting;
    bool separateKeys;  // the credentials from ProxyUser / ProxyPassword
    int code;
    bool refusal;  // the proxy's 407 named in the failure report
  };
  const Case cases[] = {
      {"in the address", user + ":" + password + "@" + auth, false, DL_CODE_SUCCESS, false},
      {"in their own keys", auth, true, DL_CODE_SUCCESS, false},
      // tinyproxy answers wrong credentials with 401 and WWW-Authenticate, as an origin
      // server would: the failure is the server's status, not a proxy refusal.
      {"wrong password", user + ":not-" + password + "@" + auth, false, DL_CODE_FAIL, false},
      {"none", auth, false, DL_CODE_FAIL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utils::ForgetSystemProxy();
    // The cases share one server, and the first two fetch the package. Its record is emptied so
    // that the zero counts below speak of this case alone.
    server.ClearRequests();
    zvtest::LogCapture log;
    Utils::ProxySetting setting = Named(c.setting);
    // The address alone parses without credentials, so this case fills in the two fields itself
    // before the setting is handed over.
    if (c.separateKeys) {
      setting.user = user;
      setting.password = password;
    }
    Utils::SetProxySetting(setting);
    const size_t before = Requests("ZV_PROXY_AUTH_LOG").size();
    const auto outcome = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"auth.exe"));
    EXPECT_EQ(outcome.code, c.code);
    // The proxy was asked even in the cases that fail, so the failure is its answer and not a
    // download that never got that far.
    EXPECT_GT(Requests("ZV_PROXY_AUTH_LOG").size(), before);
    if (c.code == DL_CODE_SUCCESS) {
      EXPECT_TRUE(outcome.body == package);
      EXPECT_EQ(Utils::LastProxyRefusal(), "");
    } else if (!c.refusal) {
      EXPECT_EQ(server.CountRequests("", "/"), 0u);  // the proxy let nothing through
      EXPECT_EQ(Utils::LastProxyRefusal(), "");
    } else {
      EXPECT_EQ(server.CountRequests("", "/"), 0u);
      // The package's address is plain HTTP, so the proxy answers the request itself with 407 and
      // there is no CONNECT to be refused.
      EXPECT_EQ(Utils::LastProxyRefusal(), "proxy " + auth + " answered 407");
      // The refusal goes in as the last argument and comes out as item 6: for a proxy HOST:PORT
      // the report holds "；6.代理=proxy HOST:PORT answered 407".
      const std::wstring report = FormatDownloadFailure(outcome.value, L"LibCurl", 5.0, true, 1,
                                                        Utils::Utf8ToWide(Utils::LastProxyRefusal()));
      EXPECT_NE(report.find(L"；6.代理=proxy " + Utils::Utf8ToWide(auth) + L" answered 407"), std::wstring::npos)
          << Utils::WideToUtf8(report);
    }
    // No line of the log carries the password, whatever happened.
    for (const std::wstring& line : log.lines())
      EXPECT_EQ(line.find(Utils::Utf8ToWide(password)), std::wstring::npos) << Utils::WideToUtf8(line);
    // The mark follows whether a user is set, not whether the proxy accepted it.
    EXPECT_EQ(log.contains(L"(with credentials)"), !setting.user.empty());
  }
}

TEST_F(ProxyDownloadTest, DeadProxyFailsCleanlyAndIsNamed) {
  const std::string dead = Env("ZV_PROXY_DEAD");
  Utils::SetProxySetting(Named(dead));
  const auto outcome = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"dead.exe"));
  EXPECT_EQ(outcome.code, DL_CODE_FAIL);
  // The text that stands for a target file that does not exist.
  EXPECT_EQ(outcome.body, "<missing>");
  EXPECT_FALSE(dltest::Exists(dir.file(L"dead.exe.part")));
  EXPECT_EQ(server.CountRequests("", "/"), 0u);  // nothing went round the proxy
  // 7 is libcurl's code for a connection that could not be made (CURLE_COULDNT_CONNECT).
  EXPECT_EQ(Utils::LastProxyRefusal(), "proxy " + dead + " unreachable (7)");

  collector::LoopbackCollector collector;
  ASSERT_TRUE(collector.Start());
  const collect_sdk::PostResult post = collect_sdk::PostBody(collector.PostUrl(), "data_list=x&gzip=1");
  EXPECT_FALSE(post.ok);
  // No HTTP answer came at all, unlike the 400 that the same post gets through a living proxy.
  EXPECT_EQ(post.status, 0);
}

// Sets a variable of this process, or removes it when the value is empty. A failed ASSERT leaves
// only this function, and the calling test goes on.
void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  ASSERT_EQ(_putenv_s(name, value.c_str()), 0);  // empty removes it
#else
  // setenv with an empty value would leave the variable defined, hence unsetenv; the 1 replaces a
  // value that is already there.
  ASSERT_EQ(value.empty() ? unsetenv(name) : setenv(name, value.c_str(), 1), 0);
#endif
}

// The explicit setting wins over what the environment says (which libcurl would
// otherwise follow): "direct" over its proxy, a named proxy over its "no_proxy".
TEST_F(ProxyDownloadTest, ExplicitSettingWinsOverTheEnvironment) {
  struct Case {
    const char* name;
    const char* variable;
    std::string value;
    std::string setting;
    bool throughOpen;
  };
  // Each variable would change the result if it were followed. The dead proxy would fail the first
  // download. "*" in no_proxy would send the second one direct, which still succeeds, so only the
  // proxy's log tells the difference there.
  const Case cases[] = {
      {"direct over http_proxy", "http_proxy", "http://" + Env("ZV_PROXY_DEAD"), "direct", false},
      {"named over no_proxy", "no_proxy", "*", Env("ZV_PROXY_OPEN"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnv(c.variable, c.value);
    Utils::SetProxySetting(Named(c.setting));
    server.ClearRequests();
    const size_t before = Requests("ZV_PROXY_OPEN_LOG").size();
    const auto outcome = proxytest::Download<CCurlDownloader>(server.RedirectUrl(), dir.file(L"env.exe"));
    // Removed before the checks, so that the next case does not run with this one's variable.
    SetEnv(c.variable, "");
    EXPECT_EQ(outcome.code, DL_CODE_SUCCESS);
    EXPECT_TRUE(outcome.body == package);
    EXPECT_GE(server.CountRequests("GET", "/pkg/"), 1u);
    EXPECT_EQ(Requests("ZV_PROXY_OPEN_LOG").size() > before, c.throughOpen);
  }
}

}  // namespace

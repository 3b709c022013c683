// HTTPS through a proxy (run by proxy-world.sh around https-world.sh): the download and
// the analytics post go through a real proxy's CONNECT tunnel, and the server check
// still judges the certificate of the server at the tunnel's end.
#include "analytics/sdk/sender.h"
#include "net/proxy.h"
#include "https_world.h"
#include "proxy_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using httpsworld::Cert;
using proxytest::CountRequests;
using proxytest::Env;
using proxytest::Requests;

// "localhost:PORT" of a server, as a CONNECT request names it.
std::string Authority(Cert cert) { return httpsworld::HttpsBase(cert).substr(std::string("https://").size()); }

class HttpsProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(httpsworld::Missing(), "");
    ASSERT_FALSE(Env("ZV_PROXY_OPEN").empty()) << "run through tools/proxy/proxy-world.sh";
    Utils::ForgetSystemProxy();
  }
  void TearDown() override {
    Utils::SetProxySetting(Utils::ProxySetting());
    Utils::ForgetSystemProxy();
  }
  void UseProxy(const std::string& text) {
    Utils::ProxySetting setting;
    ASSERT_TRUE(Utils::ParseProxySetting(text, setting));
    Utils::SetProxySetting(setting);
  }
  zvtest::TempDir dir{L"zv-https-proxy"};
};

TEST_F(HttpsProxy, TunnelCarriesTheTransfersAndTheServerIsStillChecked) {
  UseProxy(Env("ZV_PROXY_OPEN"));
  struct Case {
    Cert cert;
    int code;
  };
  for (const Case& c : {Case{Cert::Good, DL_CODE_SUCCESS}, Case{Cert::Untrusted, DL_CODE_FAIL},
                        Case{Cert::WrongHost, DL_CODE_FAIL}}) {
    SCOPED_TRACE(httpsworld::Name(c.cert));
    const size_t before = Requests("ZV_PROXY_OPEN_LOG").size();
    const std::wstring target = dir.file(Utils::Utf8ToWide(httpsworld::Name(c.cert)) + L".exe");
    const auto outcome =
        proxytest::Download<CCurlDownloader>(httpsworld::RedirectUrl(httpsworld::HttpsBase(c.cert)), target);
    EXPECT_EQ(outcome.code, c.code);
    const auto requests = Requests("ZV_PROXY_OPEN_LOG");
    // Every connection to the server went through the tunnel...
    EXPECT_GE(CountRequests(std::vector<std::string>(requests.begin() + before, requests.end()),
                            "CONNECT " + Authority(c.cert)),
              1u);
    // ...and a refused certificate is the server's fault, not the proxy's.
    EXPECT_EQ(Utils::LastProxyRefusal(), "");
    if (c.code == DL_CODE_SUCCESS)
      EXPECT_EQ(outcome.body.size(), size_t(21 * 1024 * 1024 + 12345));  // and its digest was checked
    else
      EXPECT_FALSE(dltest::Exists(target));
  }

  // The analytics post: not a batch the collector takes, so its 400 shows it arrived.
  const size_t before = Requests("ZV_PROXY_OPEN_LOG").size();
  const auto post = collect_sdk::PostBody(httpsworld::HttpsBase(Cert::Good) + "/sa?project=pc", "data_list=x&gzip=1");
  EXPECT_EQ(post.status, 400) << post.detail;
  EXPECT_EQ(Requests("ZV_PROXY_OPEN_LOG").size(), before + 1);
  const auto refused = collect_sdk::PostBody(httpsworld::HttpsBase(Cert::Untrusted) + "/sa?project=pc", "x");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.status, 0);
}

TEST_F(HttpsProxy, RefusedTunnelIsNamedWithTheProxysStatus) {
  const std::string auth = Env("ZV_PROXY_AUTH");
  UseProxy(auth);  // no credentials
  const auto outcome = proxytest::Download<CCurlDownloader>(
      httpsworld::RedirectUrl(httpsworld::HttpsBase(Cert::Good)), dir.file(L"refused.exe"));
  EXPECT_EQ(outcome.code, DL_CODE_FAIL);
  EXPECT_EQ(Utils::LastProxyRefusal(), "proxy " + auth + " refused the tunnel: CONNECT answered 407");

  UseProxy(Env("ZV_PROXY_AUTH_USER") + ":" + Env("ZV_PROXY_AUTH_PASSWORD") + "@" + auth);
  const auto with = proxytest::Download<CCurlDownloader>(httpsworld::RedirectUrl(httpsworld::HttpsBase(Cert::Good)),
                                                         dir.file(L"with.exe"));
  EXPECT_EQ(with.code, DL_CODE_SUCCESS);
  EXPECT_EQ(Utils::LastProxyRefusal(), "");
}

}  // namespace

/*
 * Pins down how proxy settings, proxy lists, bypass lists and addresses are read, and which proxy
 * choice comes out of them. Most tests walk a table of inputs with expected results and put the
 * row into SCOPED_TRACE, so a failure names its input. No test makes a transfer. The last test is
 * the one that sets state kept between calls, the explicit setting and the recorded refusal, so
 * the order of its steps matters and it finishes with both cleared.
 */
#include "net/proxy.h"

#include <gtest/gtest.h>

namespace {

using Utils::ProxyDecision;
using Utils::ProxySetting;
using Kind = ProxyDecision::Kind;

TEST(ProxyRules, ExplicitSettingGrammar) {
  struct Case {
    const char* text;
    // When false, the row's remaining columns are not compared.
    bool ok;
    ProxySetting::Mode mode;
    const char* server;
    const char* user;
    const char* password;
  };
  // The split comes before the decoding: in "b%40b:a%3Ab%25@proxy:80" the encoded "@" and ":" are
  // no separators, which gives user "b@b" and password "a:b%". Ports run from 1 to 65535, so 0 and
  // 65536 both fail. A password without a user is refused, a user without a password is not.
  const Case cases[] = {
      {"", true, ProxySetting::Mode::System, "", "", ""},
      {"direct", true, ProxySetting::Mode::Direct, "", "", ""},
      {"DIRECT", true, ProxySetting::Mode::Direct, "", "", ""},
      {"127.0.0.1:8888", true, ProxySetting::Mode::Named, "127.0.0.1:8888", "", ""},
      {"http://Proxy.Corp.example:3128/", true, ProxySetting::Mode::Named, "proxy.corp.example:3128", "", ""},
      {"[::1]:8080", true, ProxySetting::Mode::Named, "[::1]:8080", "", ""},
      {"alice:s3cret@proxy:80", true, ProxySetting::Mode::Named, "proxy:80", "alice", "s3cret"},
      // The last "@" ends the user info; encoded characters are decoded.
      {"bob:p@ss@proxy:80", true, ProxySetting::Mode::Named, "proxy:80", "bob", "p@ss"},
      {"b%40b:a%3Ab%25@proxy:80", true, ProxySetting::Mode::Named, "proxy:80", "b@b", "a:b%"},
      {"carol@proxy:80", true, ProxySetting::Mode::Named, "proxy:80", "carol", ""},
      {"proxy", false, ProxySetting::Mode::System, "", "", ""},
      {"proxy:", false, ProxySetting::Mode::System, "", "", ""},
      {"proxy:0", false, ProxySetting::Mode::System, "", "", ""},
      {"proxy:65536", false, ProxySetting::Mode::System, "", "", ""},
      {"proxy:80x", false, ProxySetting::Mode::System, "", "", ""},
      {"pro xy:80", false, ProxySetting::Mode::System, "", "", ""},
      {":pw@proxy:80", false, ProxySetting::Mode::System, "", "", ""},
      {"u:%4@proxy:80", false, ProxySetting::Mode::System, "", "", ""},
      {"socks5://proxy:1080", false, ProxySetting::Mode::System, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ProxySetting setting;
    // A marker that works both ways: a refused text must leave it in place, while "direct" and the
    // empty text must replace it with an empty server.
    setting.server = "unchanged";
    ASSERT_EQ(Utils::ParseProxySetting(c.text, setting), c.ok);
    if (!c.ok) {
      EXPECT_EQ(setting.server, "unchanged");
      continue;
    }
    EXPECT_EQ(setting.mode, c.mode);
    EXPECT_EQ(setting.server, c.server);
    EXPECT_EQ(setting.user, c.user);
    EXPECT_EQ(setting.password, c.password);
  }
}

// The user name is hidden along with the password, and a scheme in front stays readable. The
// second case has an "@" inside the password: masking only up to the first one would leave
// "ss@proxy:80" in the log.
TEST(ProxyRules, MaskingHidesCredentials) {
  EXPECT_EQ(Utils::MaskProxySetting(L"alice:s3cret@proxy:80"), L"***@proxy:80");
  EXPECT_EQ(Utils::MaskProxySetting(L"http://bob:p@ss@proxy:80"), L"http://***@proxy:80");
  EXPECT_EQ(Utils::MaskProxySetting(L"proxy:80"), L"proxy:80");
  EXPECT_EQ(Utils::MaskProxySetting(L"direct"), L"direct");
}

TEST(ProxyRules, TargetsOfAddresses) {
  struct Case {
    const char* url;
    bool ok;
    const char* scheme;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080/pkg/x", true, "http", "127.0.0.1", 8080},
      {"HTTPS://Example.COM/a?b", true, "https", "example.com", 443},
      {"http://user:pw@host/", true, "http", "host", 80},
      {"http://[::1]:99/", true, "http", "::1", 99},
      {"http://host:0/", false, "", "", 0},
      {"file:///C:/x.exe", false, "", "", 0},
      {"http:///nohost", false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Utils::ProxyTarget t;
    ASSERT_EQ(Utils::ProxyTargetOf(c.url, t), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(t.scheme, c.scheme);
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
  }
}

TEST(ProxyRules, ProxyListsPerScheme) {
  struct Case {
    const char* list;
    const char* scheme;
    // Unset and Direct are different answers: PerformTrusted leaves the proxy options alone for
    // Unset, but sets an empty proxy for Direct, which also shuts out the environment's.
    Kind kind;
    const char* server;
  };
  // Entries for another scheme and SOCKS entries are passed over, and the first usable one wins:
  // "ftp=f:21;socks=s:1080;c:3" gives c:3 for http, because an entry without a scheme serves any.
  // A missing port becomes 80.
  const Case cases[] = {
      {"127.0.0.1:8888", "http", Kind::Proxy, "127.0.0.1:8888"},
      {"127.0.0.1:8888", "https", Kind::Proxy, "127.0.0.1:8888"},
      {"http=a:1;https=b:2", "https", Kind::Proxy, "b:2"},
      {"http=a:1 https=b:2", "http", Kind::Proxy, "a:1"},
      {"http=a:1", "https", Kind::Unset, ""},
      {"ftp=f:21;socks=s:1080;c:3", "http", Kind::Proxy, "c:3"},
      {"http://Proxy.example:3128", "http", Kind::Proxy, "proxy.example:3128"},
      {"proxy.example", "http", Kind::Proxy, "proxy.example:80"},
      // Answers of a configuration script.
      {"PROXY 127.0.0.1:8888; DIRECT", "http", Kind::Proxy, "127.0.0.1:8888"},
      {"DIRECT", "https", Kind::Direct, ""},
      {"SOCKS s:1080; PROXY p:8080", "http", Kind::Proxy, "p:8080"},
      {"", "http", Kind::Unset, ""},
      {"bad:port:x", "http", Kind::Unset, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " for " + c.scheme);
    const ProxyDecision d = Utils::ProxyFromList(c.list, c.scheme);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.server, c.server);
  }
}

TEST(ProxyRules, BypassList) {
  struct Case {
    const char* bypass;
    const char* url;
    bool direct;
  };
  const Case cases[] = {
      // Loopback goes direct whatever the list says, unless it holds <-loopback>.
      {"", "http://127.0.0.1:8080/", true},
      {"", "http://127.1.2.3/", true},
      {"", "http://localhost/", true},
      {"", "http://[::1]/", true},
      {"<-loopback>", "http://127.0.0.1:8080/", false},
      {"<-loopback>;<local>", "http://localhost/", true},  // no dot: local
      {"", "http://127.0.0.1.example/", false},
      {"<local>", "http://intranet/", true},
      {"<local>", "http://intranet.corp/", false},
      {"*.corp.example", "http://a.b.corp.example/", true},
      {"*.corp.example", "http://corp.example/", false},
      {"Example.COM", "https://example.com/x", true},
      {"10.*", "http://10.1.2.3/", true},
      {"10.*", "http://110.1.2.3/", false},
      {"host:8080", "http://host:8080/", true},
      {"host:8080", "http://host:9090/", false},
      {"https://secure.example", "http://secure.example/", false},
      {"https://secure.example", "https://secure.example/", true},
      {"a.example  b.example;;c.example", "http://b.example/", true},
      {"*", "http://anything.example/", true},
      {"a*b*c", "http://aXbYc/", true},
      {"a*b*c", "http://aXbYcd/", false},
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bypass) + " / " + c.url);
    Utils::ProxyTarget t;
    ASSERT_TRUE(Utils::ProxyTargetOf(c.url, t));
    EXPECT_EQ(Utils::BypassesProxy(c.bypass, t), c.direct);
    // "p:1" serves both schemes, so the bypass list alone decides the outcome, and the two
    // functions have to agree on it.
    const ProxyDecision d = Utils::ManualProxyDecision("p:1", c.bypass, t);
    EXPECT_EQ(d.kind, c.direct ? Kind::Direct : Kind::Proxy);
  }
}

TEST(ProxyRules, ConnectionSettingsValue) {
  Utils::ConnectionSettings s;
  s.counter = 7;
  s.flags = Utils::ConnectionSettings::kDirect | Utils::ConnectionSettings::kProxy;
  s.proxy = "127.0.0.1:8888";
  s.bypass = "<local>";
  const std::vector<uint8_t> bytes = Utils::EncodeConnectionSettings(s);
  // Version 0x46, counter, flags 3, then "127.0.0.1:8888" with its length in front.
  const std::vector<uint8_t> head = {0x46, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 14, 0, 0, 0, '1', '2', '7'};
  // Checked first because the iterator range below would run past the end of a shorter value.
  ASSERT_GE(bytes.size(), head.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + head.size()), head);

  Utils::ConnectionSettings back;
  ASSERT_TRUE(Utils::DecodeConnectionSettings(bytes, back));
  EXPECT_EQ(back.version, 0x46u);
  EXPECT_EQ(back.counter, 7u);
  EXPECT_EQ(back.flags, 3u);
  EXPECT_EQ(back.proxy, s.proxy);
  EXPECT_EQ(back.bypass, s.bypass);
  EXPECT_EQ(back.scriptUrl, "");

  // A value cut inside a string, or whose length runs past its end, is refused.
  for (size_t cut : {size_t(0), size_t(11), size_t(20), size_t(12 + 4 + 14 + 2)}) {
    SCOPED_TRACE(cut);
    // The header takes 12 bytes and each string has a 4-byte length in front. The cuts leave
    // nothing, a header one byte short, 4 of the proxy's 14 characters, and half of the bypass
    // list's length.
    EXPECT_FALSE(Utils::DecodeConnectionSettings(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut), back));
  }
  std::vector<uint8_t> huge = bytes;
  // Bytes 12 to 15 hold the proxy's length, lowest byte first: 14 becomes 0x7F0000FF, still
  // positive as a signed 32-bit number, so a check for negative lengths would not catch it.
  huge[12] = 0xff;
  huge[15] = 0x7f;
  EXPECT_FALSE(Utils::DecodeConnectionSettings(huge, back));
  // Older values end after the bypass list.
  std::vector<uint8_t> older(bytes.begin(), bytes.begin() + 12 + 4 + 14 + 4 + 7);
  // These 41 bytes stop exactly after "<local>". A script address that is absent altogether is
  // accepted, whereas a length cut in half, as above, is not.
  ASSERT_TRUE(Utils::DecodeConnectionSettings(older, back));
  EXPECT_EQ(back.bypass, "<local>");
}

TEST(ProxyRules, ExplicitSettingWinsAndRefusalsAreKeptPerProxy) {
  ProxySetting named;
  ASSERT_TRUE(Utils::ParseProxySetting("u:pw@proxy.example:3128", named));
  Utils::SetProxySetting(named);
  // A named proxy applies to loopback too, which a bypass list would send direct. The decision
  // carries the server without the credentials; ApplyProxy takes those from CurrentProxySetting.
  EXPECT_EQ(Utils::ChooseProxy("http://127.0.0.1/x"), (ProxyDecision{Kind::Proxy, "proxy.example:3128"}));
  EXPECT_EQ(Utils::ChooseProxy("file:///C:/x"), ProxyDecision{});
  ProxySetting direct;
  ASSERT_TRUE(Utils::ParseProxySetting("direct", direct));
  Utils::SetProxySetting(direct);
  EXPECT_EQ(Utils::ChooseProxy("https://example.com/"), (ProxyDecision{Kind::Direct, ""}));
  // Also keeps "direct" from leaking into tests that run later in the same process.
  Utils::SetProxySetting(ProxySetting());
  // The native build knows no system proxy.
  EXPECT_EQ(Utils::ChooseProxy("https://example.com/"), ProxyDecision{});

  Utils::ForgetSystemProxy();
  // PerformTrusted reports like this after a transfer through a proxy, with an empty text when the
  // proxy did its part. A refusal therefore stands until the same proxy succeeds.
  Utils::RecordProxyOutcome("a:1", "proxy a:1 answered 407");
  Utils::RecordProxyOutcome("b:2", "");  // another proxy's success changes nothing
  EXPECT_EQ(Utils::LastProxyRefusal(), "proxy a:1 answered 407");
  Utils::RecordProxyOutcome("a:1", "");
  EXPECT_EQ(Utils::LastProxyRefusal(), "");
}

}  // namespace

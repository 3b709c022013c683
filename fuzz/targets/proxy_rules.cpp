// The proxy choice's inputs: the "Proxy" setting (settings file or command line), the
// proxy and bypass lists the system hands out, an address, and the stored connection
// settings value.
#include "fuzz_support.h"

#include "net/proxy.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  Utils::ConnectionSettings stored;
  if (Utils::DecodeConnectionSettings(bytes, stored)) {
    // What is read back writes out and reads back the same.
    Utils::ConnectionSettings again;
    FUZZ_CHECK(Utils::DecodeConnectionSettings(Utils::EncodeConnectionSettings(stored), again));
    FUZZ_CHECK(again.version == stored.version && again.counter == stored.counter && again.flags == stored.flags);
    FUZZ_CHECK(again.proxy == stored.proxy && again.bypass == stored.bypass && again.scriptUrl == stored.scriptUrl);
  }

  fuzz::Input in(data, size);
  const std::string settingText = in.Text(), url = in.Text(), list = in.Text(), bypass = in.Text();

  Utils::ProxySetting setting;
  if (Utils::ParseProxySetting(settingText, setting) && setting.mode == Utils::ProxySetting::Mode::Named) {
    // The server alone is a setting of its own that names the same server.
    Utils::ProxySetting server;
    FUZZ_CHECK(Utils::ParseProxySetting(setting.server, server));
    FUZZ_CHECK(server.server == setting.server && server.user.empty());
  }
  // Masked text keeps no user info: whatever stood before the last "@" is gone but for
  // a scheme ("socks5h://" is the longest kept).
  const std::wstring wide = Utils::Utf8ToWide(settingText);
  const std::wstring masked = Utils::MaskProxySetting(wide);
  const size_t at = wide.rfind(L'@');
  if (at != std::wstring::npos && at > 10) {
    const size_t star = masked.find(L"***");
    FUZZ_CHECK(star != std::wstring::npos && star <= 10 && masked.compare(0, star, wide, 0, star) == 0);
  }

  Utils::ProxyTarget target;
  if (Utils::ProxyTargetOf(url, target)) {
    FUZZ_CHECK(target.scheme == "http" || target.scheme == "https");
    FUZZ_CHECK(target.port >= 1 && target.port <= 65535 && !target.host.empty());
    const Utils::ProxyDecision decision = Utils::ManualProxyDecision(list, bypass, target);
    if (decision.kind == Utils::ProxyDecision::Kind::Proxy) {
      Utils::ProxySetting named;
      FUZZ_CHECK(Utils::ParseProxySetting(decision.server, named) && named.server == decision.server);
    } else {
      FUZZ_CHECK(decision.server.empty());
    }
  }
  return 0;
}

#include "net/proxy.h"

namespace Utils {

// The native build reads no system proxy settings: without an explicit setting every
// transfer is left to libcurl's own defaults.
ProxyDecision SystemProxyFor(const std::string&, const ProxyTarget&) { return {}; }

void ForgetSystemProxySettings() {}

}  // namespace Utils

// The post of one batch body to the collection service over libcurl.
#pragma once

#include <string>

namespace collect_sdk {

struct PostResult {
  bool ok = false;     // status 200
  long status = 0;     // 0 when the transfer failed
  std::string detail;  // the response body, or libcurl's error text
};

// POST body as application/x-www-form-urlencoded with the SDK's User-Agent; gives up
// after timeoutMs, follows no redirects and verifies the server's certificate and name.
PostResult PostBody(const std::string& url, const std::string& body, long timeoutMs = 3000);

}  // namespace collect_sdk

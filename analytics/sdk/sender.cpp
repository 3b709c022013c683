#include "analytics/sdk/sender.h"

#include "net/server_trust.h"

#include <curl/curl.h>

#include <algorithm>

#include <memory>

namespace collect_sdk {

namespace {

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
  std::string* out = static_cast<std::string*>(user);
  // The body is only echoed into a message; a few kilobytes are plenty.
  const size_t n = size * count;
  // The size test keeps the subtraction from wrapping; n is returned even when bytes are dropped,
  // since a smaller count makes libcurl abort the transfer.
  if (out->size() < 4096) out->append(data, std::min(n, 4096 - out->size()));
  return n;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}  // namespace

PostResult PostBody(const std::string& url, const std::string& body, long timeoutMs) {
  PostResult result;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.detail = "curl_easy_init failed";
    return result;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl does not copy this buffer, so body has to outlive the transfer; the explicit size lets
  // it hold zero bytes.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Collector CPP SDK 0.9");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.detail);
  std::string refusal;
  const CURLcode code = Utils::PerformTrusted(h, &refusal);
  if (code != CURLE_OK) {
    result.detail = !refusal.empty() ? refusal : errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    return result;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  result.ok = result.status == 200;
  return result;
}

}  // namespace collect_sdk

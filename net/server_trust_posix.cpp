#include "net/server_trust.h"

#include <cstdio>

namespace Utils {

// Natively libcurl verifies through OpenSSL, which checks chain, dates and name during
// the handshake (PerformTrusted turns both checks on); this confirms the outcome that
// the handshake recorded for the connection.
bool VerifyConnectedServer(CURL* curl, const std::string& host, std::string& reason) {
  curl_tlssessioninfo* session = nullptr;
  long verify = -1;
  if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend == CURLSSLBACKEND_NONE || !session->internals) {
    reason = host + ": no TLS session to check";
    return false;
  }
  if (curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify) != CURLE_OK || verify != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", verify);
    reason = host + ": certificate verification result " + text;
    return false;
  }
  return true;
}

}  // namespace Utils

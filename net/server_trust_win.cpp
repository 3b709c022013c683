#include "net/server_trust.h"

#include "base/text.h"

#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <security.h>
#include <schannel.h>
#include <wininet.h>  // SECURITY_FLAG_IGNORE_REVOCATION

#include <cstdio>

namespace Utils {

namespace {

std::string Reason(const std::string& host, const char* what, unsigned long code) {
  char text[160];
  std::snprintf(text, sizeof text, "%s: %s 0x%08lX", host.c_str(), what, code);
  return text;
}

}  // namespace

bool VerifyConnectedServer(CURL* curl, const std::string& host, std::string& reason) {
  curl_tlssessioninfo* session = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals) {
    reason = Reason(host, "no Schannel session to check", 0);
    return false;
  }
  // The certificate this very connection presented, with the intermediates it sent.
  PCCERT_CONTEXT presented = nullptr;
  const SECURITY_STATUS got = QueryContextAttributesW(static_cast<CtxtHandle*>(session->internals),
                                                      SECPKG_ATTR_REMOTE_CERT_CONTEXT, &presented);
  if (got != SEC_E_OK || !presented) {
    reason = Reason(host, "no server certificate", static_cast<unsigned long>(got));
    return false;
  }

  LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA chainPara = {};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!CertGetCertificateChain(nullptr, presented, nullptr, presented->hCertStore, &chainPara,
                               CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &chain)) {
    reason = Reason(host, "no certificate chain", GetLastError());
    CertFreeCertificateContext(presented);
    return false;
  }

  // The chain itself: every certificate valid now, meant for server authentication, up
  // to a trusted root. Revocation is best effort: an unknown status is no refusal, a
  // revoked certificate is.
  const DWORD unknownRevocation = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
  const DWORD chainErrors = chain->TrustStatus.dwErrorStatus;
  bool trusted = (chainErrors & ~unknownRevocation) == CERT_TRUST_NO_ERROR;
  if (!trusted) reason = Reason(host, "certificate chain refused, trust status", chainErrors);

  // The SSL policy adds the host name. Revocation was judged above (some chain engines
  // report an unknown status here whatever the policy's flags say).
  std::wstring name = Utf8ToWide(host);
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_REVOCATION;
  ssl.pwszServerName = &name[0];
  CERT_CHAIN_POLICY_PARA policy = {};
  policy.cbSize = sizeof policy;
  policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status = {};
  status.cbSize = sizeof status;
  if (trusted) {
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
      trusted = false;
      reason = Reason(host, "the SSL policy could not be checked", GetLastError());
    } else if (status.dwError != 0) {
      trusted = false;
      reason = Reason(host, "certificate refused by the SSL policy", status.dwError);
    }
  }
  CertFreeCertificateChain(chain);
  CertFreeCertificateContext(presented);
  return trusted;
}

}  // namespace Utils

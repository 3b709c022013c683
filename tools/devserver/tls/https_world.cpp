/*
 * Turns environment variables into server addresses and a package digest, and checks that the test
 * world is complete. A certificate's name, upper-cased by Variable, becomes the end of a variable
 * name that Env looks up on each call, so nothing is cached. Missing runs the same lookups for the
 * five certificates and returns the first gap as a message.
 */
#include "https_world.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#endif

namespace httpsworld {

namespace {

// An unset variable and an empty one both give "", so callers need only test for empty.
std::string Env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// "unreachable-crl" becomes "UNREACHABLE_CRL". The arithmetic holds only for a to z and the
// hyphen, so names must keep to those.
std::string Variable(Cert cert) {
  std::string name = Name(cert);
  for (char& c : name) c = c == '-' ? '_' : static_cast<char>(c - 'a' + 'A');
  return name;
}

#ifdef _WIN32
// The test CA as the system's chain engine sees it: in the Root store of this machine.
bool RootStoreHoldsTestCa() {
  HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
  if (!root) return false;
  // Matches a substring of the subject, ignoring case.
  PCCERT_CONTEXT found = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                                    L"ZelvanPDF test root CA", nullptr);
  if (found) CertFreeCertificateContext(found);
  CertCloseStore(root, 0);
  return found != nullptr;
}
#endif

}  // namespace

const char* Name(Cert cert) {
  switch (cert) {
    case Cert::Good: return "good";
    case Cert::Untrusted: return "untrusted";
    case Cert::Expired: return "expired";
    case Cert::WrongHost: return "wronghost";
    case Cert::UnreachableCrl: return "unreachable-crl";
  }
  return "";
}

std::string HttpsBase(Cert cert) { return Env("ZV_HTTPS_" + Variable(cert)); }
std::string HttpBase(Cert cert) { return Env("ZV_HTTP_" + Variable(cert)); }
std::string PackageMd5() { return Env("ZV_HTTPS_PACKAGE_MD5"); }

std::string RedirectUrl(const std::string& base) {
  return base + "/redirect/ver1/pdfeditor/download_silent/1.0/installer/123456";
}

std::string Missing() {
  for (Cert cert : {Cert::Good, Cert::Untrusted, Cert::Expired, Cert::WrongHost, Cert::UnreachableCrl})
    if (HttpsBase(cert).empty() || HttpBase(cert).empty())
      return std::string("no server for the certificate ") + Name(cert) + ": run through https-world.sh";
  // An MD5 in hex has 32 digits; only the length is checked.
  if (PackageMd5().size() != 32) return "the package digest is unknown: run through https-world.sh";
#ifdef _WIN32
  if (!RootStoreHoldsTestCa()) return "the Root store does not hold the test CA";
#endif
  return "";
}

}  // namespace httpsworld

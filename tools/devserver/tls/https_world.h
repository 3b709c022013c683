// For tests run by https-world.sh: the addresses of the development servers behind each
// test certificate, and whether the system trusts the test CA.
#pragma once

#include <string>

namespace httpsworld {

// The test certificates, as https-world.sh names its servers.
enum class Cert { Good, Untrusted, Expired, WrongHost, UnreachableCrl };
const char* Name(Cert cert);  // "good", "untrusted", ...

// "https://localhost:PORT" of the server with that certificate, or "" outside the world.
std::string HttpsBase(Cert cert);
// "http://127.0.0.1:PORT": the same server over plain HTTP, for looking at its state.
std::string HttpBase(Cert cert);
// The lowercase MD5 of the package setup.exe that every server serves.
std::string PackageMd5();
// The redirect address of the download service on a base address.
std::string RedirectUrl(const std::string& base);

// Empty when the test world is in place (its servers are known and the system's root
// store holds the test CA); otherwise what is missing.
std::string Missing();

}  // namespace httpsworld

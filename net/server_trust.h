// Every libcurl transfer of the program runs through PerformTrusted: before a request
// goes out on an HTTPS connection, the certificate that connection presented must chain
// to a root the system trusts, be valid now, be meant for server authentication and
// name the host of the address. A connection that fails is never used: the transfer
// ends with CURLE_PEER_FAILED_VERIFICATION before a byte of the request or the answer
// moves, and plain HTTP addresses are left as they are.
//
// Why not libcurl's own verification alone: with Schannel libcurl leaves the check to
// Schannel's automatic validation, and some implementations of it accept any
// certificate. The check here asks the system's chain engine itself, so a bad
// certificate is refused the same way everywhere.
//
// A transfer whose address is HTTPS follows redirects to HTTPS addresses alone: a
// redirect to plain HTTP ends it with CURLE_UNSUPPORTED_PROTOCOL, nothing sent there.
//
// Revocation: best effort. A certificate that its issuer has revoked is refused; one
// whose revocation list or responder cannot be reached is accepted, as browsers do, so
// that a blocked or slow revocation server does not stop every installation.
#pragma once

#include <curl/curl.h>

#include <string>

namespace Utils {

// curl_easy_perform with the checks above; when the server is refused and refusal is
// given, it receives the reason ("localhost: 0x800B0109 ..."). The handle's options are
// changed only where they could weaken the checks, and for the proxy (net/proxy.h):
// each address, a redirect's too, goes through the proxy chosen for it, and the proxy
// options are taken off the handle again afterwards.
CURLcode PerformTrusted(CURL* curl, std::string* refusal = nullptr);

// The scheme (lower case) and host (empty for a file address) of an absolute address;
// false when it is not one.
bool AddressHost(const std::string& url, std::string& scheme, std::string& host);

// The platform's check of the connection that the handle has just made to `host`
// (implemented per platform); false with the reason when the server is not trusted.
bool VerifyConnectedServer(CURL* curl, const std::string& host, std::string& reason);

}  // namespace Utils

// Settings of the build: the services this installer talks to unless the settings
// file or the command line say otherwise. The hosts are reserved example names; a
// release build sets its own.
#pragma once

namespace BuildConfig {

// Both services are spoken to over HTTPS: the download address carries the package's
// digest, and a plain HTTP hop would let anyone on the path choose it.
constexpr const wchar_t* kServiceScheme = L"https://";

// The download-redirect service. "${ROUTE}" is replaced for the running Windows version.
constexpr const wchar_t* kDownloadHost = L"dl.zelvan.example";
constexpr const wchar_t* kDownloadPath = L"/redirect/ver1/pdfeditor/${ROUTE}/1.0/installer/123456";

// The analytics collection service.
constexpr const wchar_t* kCollectionHost = L"collect.zelvan.example";
constexpr const wchar_t* kCollectionPath = L"/sa?project=pc";

// The publisher whose packages this installer runs: the SHA-256, in lowercase hex, of the
// public key (the DER SubjectPublicKeyInfo) of the certificate that signs them. A trusted
// signature alone proves only that someone the machine trusts signed the package. The
// build passes the value (CMake cache variable ZV_PUBLISHER_KEY_SHA256); the test build
// pins its own throwaway signing certificate. Without a pin no package is accepted.
#ifndef ZV_PUBLISHER_KEY_SHA256
#define ZV_PUBLISHER_KEY_SHA256 ""
#endif
constexpr const char* kPublisherKeySha256 = ZV_PUBLISHER_KEY_SHA256;

}  // namespace BuildConfig

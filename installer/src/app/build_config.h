// Settings of the build: the services this installer talks to unless the settings
// file or the command line say otherwise. The hosts are reserved example names; a
// release build sets its own.
#pragma once

namespace BuildConfig {

// The download-redirect service. "${ROUTE}" is replaced for the running Windows version.
constexpr const wchar_t* kDownloadHost = L"dl.zelvan.example";
constexpr const wchar_t* kDownloadPath = L"/redirect/ver1/pdfeditor/${ROUTE}/1.0/installer/123456";

// The analytics collection service.
constexpr const wchar_t* kCollectionHost = L"collect.zelvan.example";
constexpr const wchar_t* kCollectionPath = L"/sa?project=pc";

}  // namespace BuildConfig

#include "ui/main_wnd_rules.h"

#include <climits>
#include <cmath>

#include "app/build_config.h"
#include "install/status_protocol.h"
#include "ui/program_texts.h"

std::wstring ServicePageAddress(const std::wstring& downloadUrl, const std::wstring& page) {
  std::wstring host = BuildConfig::kDownloadHost;
  const size_t scheme = downloadUrl.find(L"://");
  if (scheme != std::wstring::npos) {
    const size_t start = scheme + 3;
    const size_t end = downloadUrl.find_first_of(L"/?#", start);
    std::wstring named = downloadUrl.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // The browser gets the host and port alone: a user info in the download address is
    // the download's credential, not the page's. An "@" past the authority may end a
    // password that holds "/", "?" or "#": then where the host is cannot be told, and
    // the built-in host is used.
    const size_t at = named.rfind(L'@');
    if (at != std::wstring::npos) named.erase(0, at + 1);
    const bool unsure = end != std::wstring::npos && downloadUrl.find(L'@', end) != std::wstring::npos;
    if (!named.empty() && !unsure) host = named;
  }
  return L"http://" + host + L"/redirect/ver1/pdfeditor/" + page + L"/1.0/installer/123456";
}

bool IsFullFolderPath(const std::wstring& folder) {
  // The separator is required: "C:dir" is relative to that drive's current folder.
  if (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) {
    const wchar_t drive = folder[0];
    return (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
  }
  return folder.size() > 2 && folder[0] == L'\\' && folder[1] == L'\\';
}

unsigned DelayFromValue(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  if (value >= static_cast<double>(UINT_MAX)) return UINT_MAX;
  return static_cast<unsigned>(value);
}

int StartupStyleFromValue(double value) {
  // Out-of-range values give 0 and are not clamped; 1.9 gives 1.
  if (std::isnan(value) || value <= static_cast<double>(INT_MIN) || value >= static_cast<double>(INT_MAX)) return 0;
  return static_cast<int>(value);
}

std::wstring InstallFailureText(double value, const std::wstring& text) {
  // The runner's own failure texts are shown in the interface's language; a package's
  // message is shown as the package wrote it.
  if (value == kFailExitCode || text == BuiltInText(kTextPackageFailed)) return TextOf(kTextPackageFailed);
  return text.empty() ? TextOf(kTextInstallFailed) : text;
}

// The download address as settings and redirects supply it: the digest in its path,
// the escaping for the system's URL downloader, and the route placeholder.
#include "fuzz_support.h"

#include "app/settings.h"
#include "base/text.h"
#include "download/integrity.h"
#include "download/url_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string digest = Md5FromUrl(url);
  FUZZ_CHECK(digest.find('/') == std::string::npos);
  if (!digest.empty()) {
    // The component between the last two slashes.
    const size_t last = url.rfind('/');
    FUZZ_CHECK(last >= digest.size() + 1);
    FUZZ_CHECK(url.compare(last - digest.size() - 1, digest.size() + 2, "/" + digest + "/") == 0);
  }

  const std::wstring wide = Utils::Utf8ToWide(url);
  const std::wstring escaped = UrlEscape(wide);
  for (wchar_t c : escaped) FUZZ_CHECK(c >= 33 && c <= 126);
  SystemDownloadAddress(wide);
  const std::wstring routed = InstallerSettings::ResolveRoute(wide, L"Windows XP");
  FUZZ_CHECK(routed.find(L"${ROUTE}") == std::wstring::npos);
  return 0;
}

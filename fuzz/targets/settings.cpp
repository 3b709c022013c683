// The installer's settings as a user's machine supplies them: the settings file beside
// the program, then the command line. Input: the file's bytes up to the first NUL, then
// the command line (UTF-8); the first byte chooses an XP-era system or a later one.
#include "fuzz_support.h"

#include "app/settings.h"
#include "base/text.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const bool xp = input.Bool();
  const std::string rest = input.Rest();
  const size_t nul = rest.find('\0');
  const std::string file = rest.substr(0, nul);
  const std::string commandLine = nul == std::string::npos ? std::string() : rest.substr(nul + 1);

  const std::string folder = fuzz::ScratchFolder();
  fuzz::WriteFile(folder + "/KorvelInstallerConfig.ini", file);
  InstallerSettings::Sources sources{Utils::Utf8ToWide(folder + "/installer.exe"),
                                     xp ? L"Windows XP" : L"Windows 10"};
  InstallerSettings settings(sources);
  // The file's strings live in 260-character buffers.
  for (const std::wstring* value : {&settings.m_DlAppNameSuffix, &settings.m_DlAppVersion,
                                    &settings.m_InstCmd, &settings.m_AnalyticsUrl})
    FUZZ_CHECK(value->size() <= 259);
  FUZZ_CHECK(std::isfinite(settings.m_DownloadScale));

  settings.ParseCommandLine(Utils::Utf8ToWide(commandLine));
  // The progress bar's share of the download must stay a number whatever was written.
  FUZZ_CHECK(std::isfinite(settings.m_DownloadScale));
  FUZZ_CHECK(settings.m_DownloadUrl.find(L"${ROUTE}") == std::wstring::npos);
  return 0;
}

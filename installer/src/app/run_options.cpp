#include "app/run_options.h"

#include "app/settings.h"
#include "base/system.h"

RunOptions RunOptions::FromCommandLine(const std::wstring& commandLine) {
  const auto args = InstallerSettings::SplitArguments(commandLine);
  auto find = [&](const wchar_t* key, std::wstring* value) {
    const auto it = args.find(key);
    if (it == args.end()) return false;
    *value = it->second;
    return true;
  };
  RunOptions options;
  std::wstring v;
  if (find(L"-silent", &v)) options.silent = v.empty() || v == L"true";
  if (find(L"-instdir", &v)) options.installDir = v;
  // The window's boxes start selected: only an explicit "false" clears them.
  if (find(L"-dsc", &v)) options.desktopShortcut = v != L"false";
  if (find(L"-ssc", &v)) options.quickLaunch = v != L"false";
  if (find(L"-launch", &v)) options.launch = v == L"true";
  options.languageGiven = args.count(L"-language") != 0;
  if (find(L"-log", &v)) {
    options.logOff = v.empty();
    options.logPath = v;
  }
  return options;
}

std::wstring DefaultLogPath(const std::wstring& temporaryFolder) {
  return temporaryFolder + Utils::PathSeparator() + L"ZelvanPDF_installer.log";
}

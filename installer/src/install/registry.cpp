/*
 * Decides, from strings alone, which uninstaller path belongs to a recorded installation and
 * whether running that uninstaller may be skipped.
 */
#include "registry.h"

#include "install/locations.h"

std::wstring UninstallerPathFor(const std::wstring& folder, const std::wstring& recorded) {
  if (!recorded.empty() || folder.empty()) return recorded;
  return folder + L"\\" + kDefaultUninstallerName;
}

bool SkipUninstallRule(const std::wstring& relativePath, const std::wstring& isOverride) {
  return relativePath == L"." && isOverride == L"false";
}

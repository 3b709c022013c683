// The registry record of an installation (key "Software\KorvelSoft\VARAruzaz" under
// HKEY_CURRENT_USER, values "InstallPath" and "UnInstallEp") and the rule that lets a
// product be installed over without running its uninstaller ("IsOverride" in its "set.ini").
// All of it runs on the UI thread.
#pragma once

#include <string>

constexpr const wchar_t* kRegistryKey = L"Software\\KorvelSoft\\VARAruzaz";
constexpr const wchar_t* kDefaultUninstallerName = L"uninst.ep";

struct PreviousInstall {
  std::wstring folder;
  std::wstring uninstaller;
};

// The uninstaller path of a record: as recorded, or "uninst.ep" in a recorded folder.
std::wstring UninstallerPathFor(const std::wstring& folder, const std::wstring& recorded);
// relativePath: from the previous folder to the chosen one (empty when there is none);
// isOverride: "IsOverride" of the chosen folder's "set.ini".
bool SkipUninstallRule(const std::wstring& relativePath, const std::wstring& isOverride);

// --- Windows build only -------------------------------------------------------------

// Reads up to the first NUL; the value's type is not tested. False (and the output
// unchanged) on any failure.
bool ReadRegistryString(const std::wstring& name, std::wstring& value);
// REG_SZ, the characters without the terminating NUL; creates the key when needed.
bool WriteRegistryString(const std::wstring& name, const std::wstring& text);
PreviousInstall ReadPreviousInstall();
bool SkipUninstall(const std::wstring& chosenFolder, const std::wstring& previousFolder);
// "InstallPath" always; "UnInstallEp" only when the uninstaller file exists (an empty
// path stands for "uninst.ep" in the folder).
void RecordInstall(const std::wstring& folder, const std::wstring& uninstaller);

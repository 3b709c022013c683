/*
 * Reads and writes the record that ties a product folder to its uninstaller, opening and closing
 * the key within each call. RecordInstall writes the pair that ReadPreviousInstall later reads,
 * and the latter fills in a missing uninstaller path through UninstallerPathFor. SkipUninstall
 * gathers the folder comparison and the "set.ini" entry for SkipUninstallRule.
 */
#include "registry.h"

#include "install/locations.h"
#include "base/profile.h"
#include "base/system.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

bool ReadRegistryString(const std::wstring& name, std::wstring& value) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD bytes = 0;
  bool ok = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &bytes) == ERROR_SUCCESS;
  if (ok) {
    // One character more than the data, zeroed: data without a terminating NUL still
    // end in one.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 2, L'\0');
    // The size is passed again as the limit: a value that has grown since the first query makes
    // the second one fail instead of overrunning the buffer.
    DWORD size = bytes;
    ok = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                          &size) == ERROR_SUCCESS;
    if (ok) value = buffer.data();
  }
  RegCloseKey(key);
  return ok;
}

bool WriteRegistryString(const std::wstring& name, const std::wstring& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRegistryKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG status = RegSetValueExW(key, name.c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

PreviousInstall ReadPreviousInstall() {
  PreviousInstall previous;
  // Failed reads are ignored because they leave the fields empty, and an empty folder stands for
  // no earlier installation.
  ReadRegistryString(L"InstallPath", previous.folder);
  ReadRegistryString(L"UnInstallEp", previous.uninstaller);
  previous.uninstaller = UninstallerPathFor(previous.folder, previous.uninstaller);
  return previous;
}

bool SkipUninstall(const std::wstring& chosenFolder, const std::wstring& previousFolder) {
  const std::wstring relative = RelativeFolderPath(previousFolder, chosenFolder);
  // A different folder needs no look at "set.ini", since the rule would refuse it anyway.
  if (relative != L".") return false;
  const std::wstring isOverride =
      Utils::ReadIniString(L"Uninstall", L"IsOverride", L"true", JoinFolder(chosenFolder, L"set.ini"), 20);
  return SkipUninstallRule(relative, isOverride);
}

void RecordInstall(const std::wstring& folder, const std::wstring& uninstaller) {
  // The folder goes first; if it cannot be written, the old uninstaller entry stays with the old
  // folder.
  if (!WriteRegistryString(L"InstallPath", folder)) return;
  const std::wstring path = uninstaller.empty() ? folder + L"\\" + kDefaultUninstallerName : uninstaller;
  if (PathFileExistsW(path.c_str())) WriteRegistryString(L"UnInstallEp", path);
}

/*
 * Works out the product's target and data folders from strings alone, without touching the disk.
 * Both install-folder rules end in the product's folder unless they return an earlier or default
 * folder as it stands. FolderTreeLevels cuts a path into the steps that create it.
 */
#include "locations.h"

std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  const wchar_t last = folder.back();
  if (last == L'\\' || last == L'/') return folder + name;
  return folder + L'\\' + name;
}

std::wstring DefaultInstallDirFor(const DefaultDirInputs& in) {
  if (!in.previousFolder.empty() && in.previousUninstallerExists) return in.previousFolder;
  std::wstring base;
  // The per-user base needs both admin flags and a known APPDATA; if one is missing, the choice
  // falls through to Program Files.
  if (in.consoleUserAdmin && in.tokenAdmin && !in.appData.empty())
    base = JoinFolder(in.appData, kMakerFolderName);
  else if (!in.programFilesX86.empty())
    base = in.programFilesX86;
  else
    base = in.programFiles;
  return JoinFolder(base, kProductFolderName);
}

std::wstring CustomInstallDirFor(const std::wstring& text, bool textIsDefault,
                                 const std::wstring& defaultDir) {
  if (textIsDefault) return defaultDir;
  std::wstring folder = text;
  // FolderTreeLevels splits only at backslashes, so forward slashes are converted first.
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  return JoinFolder(folder, kProductFolderName);
}

std::wstring DataDirFor(const std::wstring& appData, const std::wstring& commonDocuments) {
  const std::wstring base = appData.empty() ? commonDocuments : appData;
  return JoinFolder(JoinFolder(base, kMakerDataFolderName), kProductFolderName);
}

bool FolderTreeLevels(const std::wstring& path, std::vector<std::wstring>& levels) {
  levels.clear();
  if (path.size() > kMaxPathBuffer) return false;
  size_t at = 0;
  // "C:\a\b" gives "C:\", "C:\a\" and "C:\a\b".
  while ((at = path.find(L'\\', at)) != std::wstring::npos) {
    levels.push_back(path.substr(0, at + 1));
    ++at;
  }
  if (!path.empty() && path.back() != L'\\') levels.push_back(path);
  return true;
}

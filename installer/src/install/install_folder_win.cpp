#include "install_folder.h"

#include "download_installer.h"
#include "locations.h"
#include "base/probes.h"
#include "base/system.h"

#include <windows.h>

#include <vector>

namespace {

bool HasRoom(const std::wstring& folder) {
  Utils::HardDiskManager disk;
  // The free space is read only after a successful query; exactly 1,073,741,824 bytes is enough.
  return disk.CheckFreeSpace(Utils::PathDrive(folder)) && disk.m_FreeBytesAvailable >= kRequiredFreeBytes;
}

}  // namespace

InstallFolderVerdict CheckInstallFolder(const std::wstring& folder) {
  if (!InstallFolderFits(folder) || FolderNamesDevice(folder)) return InstallFolderVerdict::kInvalidPath;
  std::vector<std::wstring> made;
  if (!CreateFolderTree(folder, &made)) return InstallFolderVerdict::kInvalidPath;
  InstallFolderVerdict verdict = InstallFolderVerdict::kUsable;
  if (!Utils::IsWritablePath(folder + kPackageFileName))
    verdict = InstallFolderVerdict::kInvalidPath;
  else if (!HasRoom(folder))
    verdict = InstallFolderVerdict::kNoRoom;
  if (verdict != InstallFolderVerdict::kUsable) RemoveFolderLevels(made);
  return verdict;
}

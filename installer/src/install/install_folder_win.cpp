#include "install_folder.h"

#include "download_installer.h"
#include "locations.h"
#include "base/probes.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace {

bool HasRoom(const std::wstring& folder) {
  wchar_t drive[_MAX_DRIVE] = {};
  if (_wsplitpath_s(folder.c_str(), drive, _MAX_DRIVE, nullptr, 0, nullptr, 0, nullptr, 0) != 0) return false;
  Utils::HardDiskManager disk;
  return disk.CheckFreeSpace(drive) && disk.m_FreeBytesAvailable >= kRequiredFreeBytes;
}

}  // namespace

bool IsWritablePath(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(path.c_str())) return false;
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  DeleteFileW(path.c_str());
  return true;
}

InstallFolderVerdict CheckInstallFolder(const std::wstring& folder) {
  if (!InstallFolderFits(folder)) return InstallFolderVerdict::kInvalidPath;
  std::vector<std::wstring> made;
  if (!CreateFolderTree(folder, &made)) return InstallFolderVerdict::kInvalidPath;
  InstallFolderVerdict verdict = InstallFolderVerdict::kUsable;
  if (!IsWritablePath(folder + kPackageFileName))
    verdict = InstallFolderVerdict::kInvalidPath;
  else if (!HasRoom(folder))
    verdict = InstallFolderVerdict::kNoRoom;
  if (verdict != InstallFolderVerdict::kUsable) RemoveFolderLevels(made);
  return verdict;
}

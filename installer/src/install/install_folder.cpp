/*
 * Requires folder, package name and terminating null to fit the path buffer.
 */
#include "install_folder.h"

#include "download_installer.h"
#include "locations.h"

#include <cwchar>

bool InstallFolderFits(const std::wstring& folder) {
  return !folder.empty() && folder.size() + std::wcslen(kPackageFileName) < kMaxPathBuffer;
}

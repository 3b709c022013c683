/*
 * Supplies the folder rules with the system's answers and creates or removes folders on disk.
 * DefaultInstallDir combines the caller's earlier record with the two account checks and the known
 * folders, then leaves the choice to DefaultInstallDirFor. IsDefaultInstallDir and
 * CustomInstallDir work that default out again on each call, so they follow the current registry
 * record. Folders are compared through RelativeFolderPath, which looks at the path text and not at
 * the disk.
 */
#include "locations.h"

#include "install/registry.h"
#include "base/system.h"

#include <windows.h>
#include <lm.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wtsapi32.h>

namespace {
// A failed lookup gives an empty string; for the x86 folder that makes DefaultInstallDirFor turn
// to programFiles.
std::wstring SpecialFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, csidl, FALSE)) return {};
  return buffer;
}
}  // namespace

std::wstring DefaultInstallDir(const std::wstring& previousFolder,
                               const std::wstring& previousUninstaller, bool& consoleUserAdmin,
                               bool& tokenAdmin) {
  consoleUserAdmin = IsAdminAccount(GetConsoleUserName());
  tokenAdmin = IsTokenAdmin();
  DefaultDirInputs in;
  in.previousFolder = previousFolder;
  in.previousUninstallerExists =
      !previousUninstaller.empty() && PathFileExistsW(previousUninstaller.c_str());
  in.consoleUserAdmin = consoleUserAdmin;
  in.tokenAdmin = tokenAdmin;
  in.appData = Utils::GetEnv(L"APPDATA");
  in.programFilesX86 = SpecialFolder(CSIDL_PROGRAM_FILESX86);
  if (in.programFilesX86.empty()) in.programFiles = SpecialFolder(CSIDL_PROGRAM_FILES);
  return DefaultInstallDirFor(in);
}

std::wstring RelativeFolderPath(const std::wstring& from, const std::wstring& to) {
  if (from.empty() || to.empty()) return {};
  wchar_t relative[MAX_PATH] = {};
  if (!PathRelativePathToW(relative, from.c_str(), FILE_ATTRIBUTE_DIRECTORY, to.c_str(),
                           FILE_ATTRIBUTE_DIRECTORY))
    return {};
  return relative;
}

bool IsSameFolder(const std::wstring& from, const std::wstring& to) {
  return RelativeFolderPath(from, to) == L".";
}

namespace {
// The default the folder field shows: that of the previous installation when its
// uninstaller is still there, so retyping that folder does not nest a second product
// folder in it.
std::wstring CurrentDefaultInstallDir() {
  const PreviousInstall previous = ReadPreviousInstall();
  bool consoleUserAdmin = false, tokenAdmin = false;
  return DefaultInstallDir(previous.folder, previous.uninstaller, consoleUserAdmin, tokenAdmin);
}
}  // namespace

bool IsDefaultInstallDir(const std::wstring& folder) {
  return IsSameFolder(CurrentDefaultInstallDir(), folder);
}

std::wstring CustomInstallDir(const std::wstring& text) {
  const std::wstring defaultDir = CurrentDefaultInstallDir();
  return CustomInstallDirFor(text, IsSameFolder(defaultDir, text), defaultDir);
}

std::wstring DataDir() {
  const std::wstring appData = Utils::GetEnv(L"APPDATA");
  return DataDirFor(appData, appData.empty() ? SpecialFolder(CSIDL_COMMON_DOCUMENTS) : L"");
}

std::wstring TempDir() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW returns the needed size when the buffer is too small, so a larger n means temp
  // holds no usable path.
  if (n == 0 || n > MAX_PATH) return {};
  const std::wstring folder = std::wstring(temp, n) + kTempFolderName;
  // At 260 characters the closing NUL would no longer fit a path buffer, so 259 is the longest
  // length accepted.
  if (folder.size() >= kMaxPathBuffer) return {};
  if (PathFileExistsW(folder.c_str())) return folder;
  if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
  return {};
}

bool CreateFolderTree(const std::wstring& path, std::vector<std::wstring>* made) {
  std::vector<std::wstring> levels, created;
  if (!FolderTreeLevels(path, levels)) return false;
  for (const std::wstring& level : levels) {
    // Levels that already exist are left out of created, so a rollback does not remove folders
    // that were there before.
    if (PathFileExistsW(level.c_str())) continue;
    if (!CreateDirectoryW(level.c_str(), nullptr)) {
      // A tree that cannot be finished is not left half made.
      RemoveFolderLevels(created);
      return false;
    }
    created.push_back(level);
  }
  if (made) *made = created;
  return true;
}

void RemoveFolderLevels(const std::vector<std::wstring>& made) {
  // A folder can be removed only once it is empty, so children go before their parents; failures
  // are ignored, which leaves folders that still hold something.
  for (auto level = made.rbegin(); level != made.rend(); ++level) RemoveDirectoryW(level->c_str());
}

std::wstring GetConsoleUserName() {
  LPWSTR buffer = nullptr;
  DWORD bytes = 0;
  if (!WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, WTSGetActiveConsoleSessionId(),
                                   WTSUserName, &buffer, &bytes))
    return {};
  // The name is copied out before WTSFreeMemory releases the buffer.
  std::wstring name = buffer ? buffer : L"";
  WTSFreeMemory(buffer);
  return name;
}

bool IsAdminAccount(const std::wstring& userName) {
  if (userName.empty()) return false;
  LPBYTE buffer = nullptr;
  // A null server name means the local computer, and level 1 is what makes the buffer a
  // USER_INFO_1. A failed lookup counts as not being an administrator.
  if (NetUserGetInfo(nullptr, userName.c_str(), 1, &buffer) != NERR_Success || !buffer) return false;
  const bool admin = reinterpret_cast<USER_INFO_1*>(buffer)->usri1_priv == USER_PRIV_ADMIN;
  NetApiBufferFree(buffer);
  return admin;
}

bool IsTokenAdmin() {
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
    return false;
  BOOL member = FALSE;
  // With a null token the check uses the calling thread's own identity and counts the group only
  // when it is enabled: under UAC an administrator's unelevated process gets false.
  const BOOL ok = CheckTokenMembership(nullptr, administrators, &member);
  FreeSid(administrators);
  return ok && member;
}

// Where the product goes and the installer's own working folders.
//
// The rules are plain functions of their inputs (the *For functions), so that the cases
// can be checked without the system; the functions without "For" feed them with the
// system's answers and exist only in the Windows build.
#pragma once

#include <string>
#include <vector>

constexpr const wchar_t* kProductFolderName = L"DIDUDOvevav";
constexpr const wchar_t* kMakerFolderName = L"korvel";
constexpr const wchar_t* kMakerDataFolderName = L"KorvelData";
constexpr const wchar_t* kTempFolderName = L"~KorvelTemp.92482B06FB471E17\\";
// Paths live in buffers of this many characters.
constexpr size_t kMaxPathBuffer = 260;

// A folder and a file or folder name with one backslash between them (none added when
// the folder already ends with a separator), as _wmakepath_s joins them.
std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name);

struct DefaultDirInputs {
  std::wstring previousFolder;
  bool previousUninstallerExists = false;
  bool consoleUserAdmin = false;
  bool tokenAdmin = false;
  std::wstring appData;            // empty when "APPDATA" cannot be read
  std::wstring programFilesX86;    // empty when the system has none
  std::wstring programFiles;
};
std::wstring DefaultInstallDirFor(const DefaultDirInputs& in);
// textIsDefault: the text names the default folder (IsDefaultInstallDir).
std::wstring CustomInstallDirFor(const std::wstring& text, bool textIsDefault,
                                 const std::wstring& defaultDir);
std::wstring DataDirFor(const std::wstring& appData, const std::wstring& commonDocuments);
// The folders CreateFolderTree makes sure of, shortest first: each prefix up to and
// including a backslash, then the whole path when something follows the last one.
// False for a path longer than 260 characters.
bool FolderTreeLevels(const std::wstring& path, std::vector<std::wstring>& levels);

// --- Windows build only -------------------------------------------------------------

// Also yields the two account flags: the console user's account is an administrator's
// ("-adminact="), and this process's token is in the Administrators group
// ("-authorizationact=").
std::wstring DefaultInstallDir(const std::wstring& previousFolder,
                               const std::wstring& previousUninstaller, bool& consoleUserAdmin,
                               bool& tokenAdmin);
bool IsDefaultInstallDir(const std::wstring& folder);
std::wstring CustomInstallDir(const std::wstring& text);
std::wstring DataDir();
// The installer's temporary folder, with its trailing backslash; created one level
// deep when missing; empty when it cannot be provided.
std::wstring TempDir();
// A folder made for this run only: parent + name, or, when something (a folder, a file,
// a link) is already at that name, name + ".1", ".2", ... up to ".31". Nothing already
// there is ever reused or followed. The folder gets a protected DACL that lets only
// Administrators and SYSTEM in. Returned with its trailing backslash; empty on failure.
std::wstring CreateFreshFolder(const std::wstring& parent, const std::wstring& name);
// The folder for this run's copy of an earlier uninstaller: a fresh folder named like
// the temporary folder (kTempFolderName) in the system's temporary folder.
std::wstring FreshUninstallerFolder();
// The folder this run's package is moved to before it is verified and started: a fresh
// folder named "~KorvelPackage.92482B06FB471E17" in the machine's program data folder.
std::wstring FreshPackageFolder();
// Creates every missing level of path. On failure the levels it made are removed again;
// on success `made` (optional) receives them, shortest first.
bool CreateFolderTree(const std::wstring& path, std::vector<std::wstring>* made = nullptr);
// Removes the given levels, deepest first; a level that is not empty stays.
void RemoveFolderLevels(const std::vector<std::wstring>& made);
// The relative path from one folder to another (PathRelativePathToW, both taken as
// folders); empty when there is none (different drives, an empty folder).
std::wstring RelativeFolderPath(const std::wstring& from, const std::wstring& to);
// The relative path is exactly ".".
bool IsSameFolder(const std::wstring& from, const std::wstring& to);
std::wstring GetConsoleUserName();
bool IsAdminAccount(const std::wstring& userName);
bool IsTokenAdmin();

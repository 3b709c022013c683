// The checks a folder the user asks to install into must pass before the job starts.
// The main window shows "无效路径" for kInvalidPath and the language table's text 104
// for kNoRoom, and starts nothing.
#pragma once

#include <cstdint>
#include <string>

enum class InstallFolderVerdict { kUsable, kInvalidPath, kNoRoom };

// Free space the folder's drive must offer.
constexpr uint64_t kRequiredFreeBytes = uint64_t(1) << 30;

// The package is downloaded into the folder (kPackageFileName) and handed to the run
// time's file functions, whose paths end at 259 characters: the folder must leave room
// for it.
bool InstallFolderFits(const std::wstring& folder);

// Some level of the folder is a name Windows takes for a device (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9), alone or before an extension or a colon, in any case, and also
// with the trailing blanks and dots Windows strips (C:\con\x, D:\a\Nul.txt ..). Such a
// folder opens the device instead of a file, or is refused on one system and made on
// another: it is never an install folder.
bool FolderNamesDevice(const std::wstring& folder);

// --- Windows build only -------------------------------------------------------------

// In this order: InstallFolderFits, FolderNamesDevice, CreateFolderTree, the folder can
// be written (a file at the package path can be made and deleted), the drive has
// kRequiredFreeBytes (a failed query counts as no room). A refused folder is left as it
// was found: the levels this check made are removed again.
InstallFolderVerdict CheckInstallFolder(const std::wstring& folder);

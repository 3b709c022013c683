// Small system helpers that portable code needs: process facts, time, files and the
// environment. Implemented for Win32 (system_win.cpp) and natively (system_posix.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace Utils {

// Full path of the running executable.
std::wstring GetModulePath();
// Folder part of a path without the trailing separator ("C:\a\b.exe" -> "C:\a").
std::wstring PathFolder(const std::wstring& path);
// Drive part of a path as _wsplitpath gives it ("C:\a\b.exe" -> "C:"); empty when the
// path names no drive letter.
std::wstring PathDrive(const std::wstring& path);
// File name part of a path ("C:\a\b.exe" -> "b.exe").
std::wstring PathFileName(const std::wstring& path);
// The platform's preferred separator: L'\\' on Windows, L'/' natively.
wchar_t PathSeparator();

std::wstring GetEnv(const std::wstring& name);
bool SetEnv(const std::wstring& name, const std::wstring& value);

// Milliseconds since an arbitrary start, wrapping like GetTickCount.
uint32_t TickCount();
void SleepMs(uint32_t ms);

bool FileExists(const std::wstring& path);
bool RemoveFile(const std::wstring& path);
// Moves a file onto another path, replacing a file there in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING; rename natively): no moment without either file.
bool RenameFile(const std::wstring& from, const std::wstring& to);
// std::fopen on a wide path: _wfopen on Windows (no trip through the ANSI code page, which
// cannot name every folder), the UTF-8 name natively. nullptr when it cannot be opened.
FILE* OpenFile(const std::wstring& path, const char* mode);
// Size of a file in bytes, or -1 when it does not exist.
int64_t FileSize(const std::wstring& path);
// Whether a file can be written at path: false when a file there cannot be deleted, or
// when none can be created there. Deletes what is there (as RemoveOwnFile does, so a
// link there makes it false and is left alone) and the probe file it makes.
bool IsWritablePath(const std::wstring& path);

// For the files the program makes and deletes in folders that other programs of the
// user can write (the temporary folder, the install folder): a name there may have been
// replaced by a link, and an administrator's delete or rename through it would reach
// whatever it points at. These act only on a plain file reached by the name itself.
enum class OwnFileResult {
  kDone,
  kAbsent,   // nothing at the name
  kRefused,  // a link (symbolic link, junction or other reparse point, a further hard
             // link, a name that resolves elsewhere) or a folder: left as it is
  kFailed,   // a plain file that could not be changed (held open, no rights)
};
// Deletes the plain file at path, through the handle that was checked.
OwnFileResult RemoveOwnFile(const std::wstring& path);
// Renames the plain file at from to the name to, which must not exist yet.
OwnFileResult MoveOwnFile(const std::wstring& from, const std::wstring& to);
// Whether a new file can be made at path, where nothing may lie yet (not even a link);
// the file made is gone again on return.
bool CanCreateNewFile(const std::wstring& path);

// A system DLL loaded from the system folder only, never from the program's folder (a
// downloads folder, when the program runs elevated), with its own dependencies searched
// from there too; nullptr when it cannot be loaded. The native build has none.
void* LoadSystemLibrary(const wchar_t* name);
// A function of such a DLL; nullptr when the DLL or the function is missing.
void* SystemFunction(const wchar_t* library, const char* function);

}  // namespace Utils

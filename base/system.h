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
// when none can be created there. Deletes what is there and the probe file it makes.
bool IsWritablePath(const std::wstring& path);

}  // namespace Utils

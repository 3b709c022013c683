// The tracker's system layer: the few facts and effects that differ between Windows
// (kv_system_win.cpp) and the native test build (kv_system_posix.cpp). Everything else
// the library needs of the system comes from Utils (INI profiles, GUID, WOW64, paths).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace korvel::analytics::kvsys {

// '\\' on Windows, '/' natively: the separator the identity paths are built with.
char PathSeparator();

bool Is64BitSystem();

// The root under which the tracker keeps its folder: on Windows the short form of the
// local application data folder (Windows 7 and later) or of the common documents folder
// (older systems). The environment variable ZV_ANALYTICS_DATA_ROOT, when set, names it
// instead, so that tests keep their files in a temporary folder. Empty when unknown.
std::string DataRoot();
// Full path of the running program (UTF-8).
std::string ProgramPath();

bool DirectoryExists(const std::string& path);
bool MakeDirectory(const std::string& path);
// Whether anything (a file or a folder) is at the path.
bool PathExists(const std::string& path);
// Opens a stream on a UTF-8 path; on Windows through the path's UTF-16 form, which no
// trip through the ANSI code page mangles.
void OpenStream(std::fstream& stream, const std::string& path, std::ios::openmode mode);

// ISO 639 language and ISO 3166 country of the user's default locale; false when
// either is unavailable.
bool UserLocaleNames(std::string& language, std::string& country);

// Primary screen size in pixels (0 when there is no screen).
void ScreenSize(int& width, int& height);

}  // namespace korvel::analytics::kvsys

#include "system.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Utils {

std::wstring GetModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that does not fit returns the full buffer size, so only a smaller n is a whole path;
    // otherwise the buffer doubles, 260 to 520 to 1040.
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

wchar_t PathSeparator() { return L'\\'; }

std::wstring GetEnv(const std::wstring& name) {
  const DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name.c_str(), value.data(), n);
  // The size query counts the terminator and the second call does not: for "abc" n is 4 and got is
  // 3, so this drops the extra character.
  value.resize(got);
  return value;
}

bool SetEnv(const std::wstring& name, const std::wstring& value) {
  return SetEnvironmentVariableW(name.c_str(), value.c_str()) != FALSE;
}

uint32_t TickCount() { return GetTickCount(); }
void SleepMs(uint32_t ms) { Sleep(ms); }

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != FALSE; }

namespace {

std::wstring FinalPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n + 1);
  }
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// A plain file that the name itself reaches. The attributes of the open handle catch a
// reparse point at the name and a further hard link; the final path of the handle,
// beside its folder's, catches a link that the attributes do not show (Wine reports a
// Unix symbolic link as the file it points to) and a name that resolves elsewhere.
bool IsOwnPlainFile(HANDLE file, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (info.nNumberOfLinks != 1) return false;
  std::wstring folderName = PathFolder(path);
  if (folderName.size() == 2 && folderName[1] == L':') folderName += L'\\';  // "C:" alone is the drive's current folder
  const HANDLE folder = CreateFileW(folderName.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  std::wstring folderPath = FinalPath(folder);
  CloseHandle(folder);
  while (!folderPath.empty() && folderPath.back() == L'\\') folderPath.pop_back();
  const std::wstring filePath = FinalPath(file);
  return !folderPath.empty() && !filePath.empty() && SameName(filePath, folderPath + L"\\" + PathFileName(path));
}

// Opened with DELETE but without FILE_SHARE_DELETE, so that nobody can rename the file or
// put something else at its name while the handle is checked and used.
OwnFileResult OpenOwnFile(const std::wstring& path, HANDLE* file) {
  *file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (*file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? OwnFileResult::kAbsent : OwnFileResult::kFailed;
  }
  if (IsOwnPlainFile(*file, path)) return OwnFileResult::kDone;
  CloseHandle(*file);
  *file = INVALID_HANDLE_VALUE;
  return OwnFileResult::kRefused;
}

}  // namespace

OwnFileResult RemoveOwnFile(const std::wstring& path) {
  HANDLE file;
  const OwnFileResult opened = OpenOwnFile(path, &file);
  if (opened != OwnFileResult::kDone) return opened;
  FILE_DISPOSITION_INFO disposition = {TRUE};
  const BOOL deleted = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  CloseHandle(file);
  return deleted ? OwnFileResult::kDone : OwnFileResult::kFailed;
}

OwnFileResult MoveOwnFile(const std::wstring& from, const std::wstring& to) {
  HANDLE file;
  const OwnFileResult opened = OpenOwnFile(from, &file);
  if (opened != OwnFileResult::kDone) return opened;
  // Renamed through the checked handle; never replacing, so a link that came to lie at
  // the new name in the meantime stays as it is.
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + (to.size() + 1) * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  to.copy(rename->FileName, to.size());
  const BOOL moved = SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
  CloseHandle(file);
  return moved ? OwnFileResult::kDone : OwnFileResult::kFailed;
}

bool CanCreateNewFile(const std::wstring& path) {
  // CREATE_NEW fails on any name that exists, a dangling link included, and the probe
  // goes with its own handle.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool RenameFile(const std::wstring& from, const std::wstring& to) {
  // A move to another volume cannot be a plain rename; MOVEFILE_COPY_ALLOWED lets it become a copy
  // and a delete.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
}

FILE* OpenFile(const std::wstring& path, const char* mode) {
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
}

int64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  // The high half is widened before the shift, so 1 and 5 give 4,294,967,301.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void* LoadSystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Windows 7 before its update KB2533623 refuses the search flag: the full path then,
  // with the DLL's dependencies searched from its own folder first.
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
    module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module;
}

void* SystemFunction(const wchar_t* library, const char* function) {
  const HMODULE module = static_cast<HMODULE>(LoadSystemLibrary(library));
  return module ? reinterpret_cast<void*>(GetProcAddress(module, function)) : nullptr;
}

}  // namespace Utils

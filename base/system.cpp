/*
 * Splits paths by text alone, without asking the file system, and builds a write probe from two
 * calls that each platform implements.
 */
#include "system.h"

namespace Utils {

static size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

std::wstring PathFolder(const std::wstring& path) {
  const size_t pos = LastSeparator(path);
  return pos == std::wstring::npos ? std::wstring() : path.substr(0, pos);
}

std::wstring PathDrive(const std::wstring& path) {
  return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
}

std::wstring PathFileName(const std::wstring& path) {
  const size_t pos = LastSeparator(path);
  return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

bool IsWritablePath(const std::wstring& path) {
  const OwnFileResult removed = RemoveOwnFile(path);
  // An absent file serves as well as a deleted one. The delete comes first because
  // CanCreateNewFile fails on a name that exists.
  if (removed != OwnFileResult::kDone && removed != OwnFileResult::kAbsent) return false;
  return CanCreateNewFile(path);
}

}  // namespace Utils

#include "install_folder.h"

#include "download_installer.h"
#include "locations.h"

#include <cwchar>
#include <cwctype>

bool InstallFolderFits(const std::wstring& folder) {
  return !folder.empty() && folder.size() + std::wcslen(kPackageFileName) < kMaxPathBuffer;
}

namespace {

bool IsDeviceName(std::wstring level) {
  while (!level.empty() && (level.back() == L' ' || level.back() == L'.')) level.pop_back();
  // The part before an extension or a stream names the device; blanks before it do not count.
  level = level.substr(0, level.find_first_of(L".:"));
  while (!level.empty() && level.back() == L' ') level.pop_back();
  for (wchar_t& c : level) c = static_cast<wchar_t>(std::towupper(c));
  if (level == L"CON" || level == L"PRN" || level == L"AUX" || level == L"NUL") return true;
  return level.size() == 4 && (level.compare(0, 3, L"COM") == 0 || level.compare(0, 3, L"LPT") == 0) &&
         level[3] >= L'1' && level[3] <= L'9';
}

}  // namespace

bool FolderNamesDevice(const std::wstring& folder) {
  size_t begin = 0;
  for (;;) {
    const size_t end = folder.find_first_of(L"\\/", begin);
    if (IsDeviceName(folder.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin))) return true;
    if (end == std::wstring::npos) return false;
    begin = end + 1;
  }
}

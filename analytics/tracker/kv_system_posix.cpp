// Native stand-in: no Windows version, no screen; the data root is the environment
// override or the XDG data folder, the locale comes from LC_ALL / LC_MESSAGES / LANG.
#include "kv_system.h"

#include "base/system.h"
#include "base/text.h"

#include <sys/stat.h>

#include <cstdlib>

namespace korvel::analytics::kvsys {

char PathSeparator() { return '/'; }

// Measures the pointer size of this build, so a 32-bit program answers false even on a 64-bit
// kernel.
bool Is64BitSystem() { return sizeof(void*) == 8; }

// The first match wins, and an override set to an empty text counts as not set.
std::string DataRoot() {
  const char* root = getenv("ZV_ANALYTICS_DATA_ROOT");
  if (root && *root) return root;
  if (const char* xdg = getenv("XDG_DATA_HOME")) return xdg;
  if (const char* home = getenv("HOME")) return std::string(home) + "/.local/share";
  return {};
}

std::string ProgramPath() { return Utils::WideToUtf8(Utils::GetModulePath()); }

// stat follows symbolic links, so a link to a folder counts as one.
bool DirectoryExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void OpenStream(std::fstream& stream, const std::string& path, std::ios::openmode mode) { stream.open(path, mode); }

// Makes one level, so the parent must exist; a folder that is already there also gives false.
bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

// "en_US.UTF-8" has its underscore at 2 and the dot at 5, so the language is "en" and the country
// is the 5 - 2 - 1 = 2 characters "US". Names without an underscore, such as "C", give false.
bool UserLocaleNames(std::string& language, std::string& country) {
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    name = getenv(var);
    if (name && *name) break;
  }
  if (!name) return false;
  const std::string text(name);
  const size_t underscore = text.find('_');
  if (underscore == 0 || underscore == std::string::npos) return false;
  const size_t end = text.find_first_of(".@", underscore);
  language = text.substr(0, underscore);
  country = text.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
  // With "en_" the language has already been stored when this returns false; use the outputs only
  // after true.
  return !country.empty();
}

void ScreenSize(int& width, int& height) { width = height = 0; }

}  // namespace korvel::analytics::kvsys

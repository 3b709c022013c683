/*
 * Finds where the identity is kept, loads and saves it as an ini file, makes a distinct id when
 * there is none, and builds the system name and user agent texts. resolvePaths has to run first,
 * because it sets context.configFile, which loadIdentity, saveIdentity and writeUninstallInfo all
 * work on. loadIdentity then fills the context and saves at once if it had to make an id. The
 * rules for paths, ids and version names take their inputs as arguments, and thin functions beside
 * them ask the system.
 */
#include "KvIdentity.h"

#include "kv_system.h"
#include "analytics/sdk/validation.h"
#include "base/probes.h"
#include "base/profile.h"
#include "base/system.h"
#include "base/text.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <random>

namespace korvel::analytics {
namespace {

std::string withSeparator(std::string path, char sep) {
  const char other = sep == '\\' ? '/' : '\\';
  for (char& c : path)
    if (c == other) c = sep;
  return path;
}

std::wstring wide(const std::string& utf8) { return Utils::Utf8ToWide(utf8); }

// Identity values are read into 128-byte buffers.
std::string readValue(const std::string& file, const char* section, const char* key) {
  // A missing key reads as the empty default, which the callers take as "not set".
  return Utils::WideToUtf8(Utils::ReadIniString(wide(section), wide(key), L"", wide(file), 128));
}

// An id from the file that the SDK would refuse (127 characters can take more than its
// 255 bytes in UTF-8) counts as absent: kept, it would stop every later run's records.
std::string readId(const std::string& file, const char* key) {
  std::string id = readValue(file, "Base", key);
  // CheckId answers with an error text, so an empty result means accepted. In three-byte
  // characters, 85 make 255 bytes and still fit, while 86 make 258 and do not.
  if (!collect_sdk::CheckId("Distinct ID", id).empty()) id.clear();
  return id;
}

void writeValue(const std::string& file, const char* section, const char* key, const std::string& value) {
  Utils::WriteIniString(wide(section), wide(key), wide(value), wide(file));
}

}  // namespace

std::string redirectionFilePath(const std::string& programPath, char sep) {
  const std::string path = withSeparator(programPath, sep);
  const size_t last = path.rfind(sep);
  const std::string folder = last == std::string::npos ? std::string() : path.substr(0, last);
  return folder + sep + "Set.ini";
}

// A configured path wins only if it contains a separator: "D:/x/a.ini" with '\' gives the file
// "D:\x\a.ini" and the folder "D:\x\". An empty text or a bare "a.ini" falls back to the KVLocal
// folder under dataRoot. dataDir ends with a separator in both cases.
IdentityPaths computeIdentityPaths(const std::string& configuredPath, const std::string& dataRoot,
                                   const std::string& appName, char sep) {
  IdentityPaths paths;
  const std::string configured = withSeparator(configuredPath, sep);
  const size_t last = configured.rfind(sep);
  if (configured.empty() || last == std::string::npos) {
    paths.dataDir = dataRoot + sep + "KVLocal" + sep + appName + sep;
    paths.configFile = paths.dataDir + appName + "_KVSConfigure.ini";
  } else {
    paths.configFile = configured;
    paths.dataDir = configured.substr(0, last + 1);
  }
  return paths;
}

// Creates the folders from the outside in: "C:\a\b" becomes "C:\a\b\", then "C:\" is skipped, and
// "C:\a\" and "C:\a\b\" are made if absent.
void createDirectories(const std::string& path, char sep) {
  std::string full = withSeparator(path, sep);
  if (full.empty() || full.back() != sep) full += sep;
  for (size_t at = full.find(sep); at != std::string::npos; at = full.find(sep, at + 1)) {
    const std::string prefix = full.substr(0, at + 1);
    // "\" alone or "C:\" names a root, which exists or cannot be made.
    if (prefix.size() == 1 || (prefix.size() == 3 && prefix[1] == ':')) continue;
    if (kvsys::DirectoryExists(prefix)) continue;
    // The deeper folders need this one as their parent, so the walk ends at the first failure,
    // without telling the caller.
    if (!kvsys::MakeDirectory(prefix)) return;
  }
}

void resolvePaths(KvTrackerContext& context, const std::string& appName, const std::string& programPath,
                  const std::string& dataRoot, char sep) {
  const std::string redirection = redirectionFilePath(programPath, sep);
  std::string configured;
  // Without the redirection file, configured stays empty, which selects the default location.
  if (Utils::FileExists(wide(redirection)))
    configured = readValue(redirection, "Install", "DIVizezodEviduvoruIni");
  const IdentityPaths paths = computeIdentityPaths(configured, dataRoot, appName, sep);
  // Both branches end with every folder of dataDir present.
  createDirectories(paths.dataDir, sep);
  context.dataDir = paths.dataDir;
  context.configFile = paths.configFile;
}

void resolvePaths(KvTrackerContext& context, const std::string& appName) {
  resolvePaths(context, appName, kvsys::ProgramPath(), kvsys::DataRoot(), kvsys::PathSeparator());
}

void loadIdentity(KvTrackerContext& context) {
  context.userId.clear();
  context.distinctId.clear();
  context.primaryDistinctId.clear();
  context.isLogined = false;
  context.serverUrl.clear();
  const std::string& file = context.configFile;
  if (Utils::FileExists(wide(file))) {
    context.distinctId = readId(file, "DistinctId");
    context.primaryDistinctId = readId(file, "PrimaryDistinctId");
    // A file with no usable primary id takes the distinct id for both. This runs before a new id
    // is made below, so a fresh id is not copied into the primary one.
    if (context.primaryDistinctId.empty()) context.primaryDistinctId = context.distinctId;
    context.userId = readId(file, "UserId");
    context.userVipLevel = Utils::ReadIniInt(L"Base", L"UserVipLevel", 0, wide(file));
    // Only the exact text "OK" counts as logged in; a missing key or "NG" gives false.
    context.isLogined = readValue(file, "Base", "isLogined") == "OK";
    context.serverUrl = readValue(file, "Base", "URL");
  }
  if (context.distinctId.empty()) {
    context.distinctId = newDistinctId();
    // Saved right away so that the next run finds the same id. This writes the whole Base section,
    // so ids that readId turned down are replaced in the file too.
    saveIdentity(context);
  }
}

void saveIdentity(const KvTrackerContext& context) {
  const std::string& file = context.configFile;
  // With no path resolved, the identity lives only in the context.
  if (file.empty()) return;
  writeValue(file, "Base", "DistinctId", context.distinctId);
  writeValue(file, "Base", "PrimaryDistinctId", context.primaryDistinctId);
  writeValue(file, "Base", "UserId", context.userId);
  writeValue(file, "Base", "UserVipLevel", std::to_string(context.userVipLevel));
  writeValue(file, "Base", "URL", context.serverUrl);
  writeValue(file, "Base", "isLogined", context.isLogined ? "OK" : "NG");
}

// Uses its own section of the identity file, so saveIdentity, which writes only to Base, leaves
// these values alone.
void writeUninstallInfo(const KvTrackerContext& context, const std::string& appStore,
                        const std::string& appName, const std::string& appVersion) {
  writeValue(context.configFile, "UninstallInfo", "AppStore", appStore);
  writeValue(context.configFile, "UninstallInfo", "AppName", appName);
  writeValue(context.configFile, "UninstallInfo", "AppVersion", appVersion);
}

std::string systemGuid() { return Utils::WideToUtf8(Utils::CreateGuidString()); }

std::string newDistinctId(const GuidSource& source) {
  source();  // the first answer is never used
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string digits = source();
    // The source must give 32 digits without hyphens, which are cut 8-4-4-4-12; an answer of
    // another length uses up one of the ten attempts.
    if (digits.size() != 32) continue;
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits.substr(0, 8) + "-" + digits.substr(8, 4) + "-" + digits.substr(12, 4) + "-" +
           digits.substr(16, 4) + "-" + digits.substr(20);
  }
  static std::mutex engineMutex;
  static std::mt19937 engine;
  unsigned d[8];
  {
    // The engine is shared by all callers, and drawing changes its state, so the eight numbers are
    // taken under the lock.
    std::lock_guard<std::mutex> lock(engineMutex);
    std::uniform_int_distribution<unsigned> draw(0, 2147483646u);
    for (unsigned& v : d) v = draw(engine);
  }
  char text[96];
  // %x does not pad, so the groups vary in length. Each draw has at most 8 hex digits and the two
  // masked groups have 4, so the text is at most 60 characters and fits the buffer. The third
  // group lies in 4000-4fff, the fourth in 8000-bffe.
  snprintf(text, sizeof text, "%x%x-%x-%x-%x-%x%x%x", d[7], d[6], d[5], (d[4] & 0xfffu) | 0x4000u,
           d[3] % 0x3fffu + 0x8000u, d[2], d[1], d[0]);
  return text;
}

// An unknown version and anything up to major 4 share "XP-". Versions past the known minors of 5,
// 6 and 10 get a "+" name, such as 10.1 giving "11+", and other majors are spelled out, such as
// "12.0.1".
std::string versionNameFor(bool known, unsigned major, unsigned minor, unsigned build, bool is64,
                           bool serverR2) {
  if (!known || major <= 4) return "XP-";
  switch (major) {
    case 5:
      if (minor == 0) return "2K";
      if (minor == 1) return "XP";
      // The 64-bit test comes first, so a 64-bit 5.2 system is "XP64" even when serverR2 is set.
      if (minor == 2) return is64 ? "XP64" : serverR2 ? "Server 2003 R2" : "Server 2003";
      return "XP+";
    case 6:
      if (minor == 0) return is64 ? "Vista64" : "Vista";
      // From here the bare name means 64-bit and "-32" marks the other, the reverse of Vista
      // above.
      if (minor == 1) return is64 ? "7" : "7-32";
      if (minor == 2) return is64 ? "8" : "8-32";
      if (minor == 3) return "8.1";
      return "8.1+";
    case 10:
      // Both report 10.0, so the build decides: 19045 gives "10", 22000 gives "11".
      if (minor == 0) return build < 22000 ? "10" : "11";
      return "11+";
    default:
      return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
  }
}

std::pair<std::string, std::string> systemName() {
  unsigned major = 0, minor = 0, build = 0;
  const bool known = Utils::GetNtVersionNumbers(major, minor, build);
  // The R2 question is asked only for 5.2, the one version whose name depends on it.
  const bool serverR2 = known && major == 5 && minor == 2 && Utils::IsServerR2();
  return {"Windows", versionNameFor(known, major, minor, build, kvsys::Is64BitSystem(), serverR2)};
}

// "10" on a 64-bit system gives "Mozilla/5.0(Windows 10; Win64;)".
std::string userAgentFor(const std::string& versionName, bool is64) {
  return "Mozilla/5.0(Windows " + versionName + "; Win" + (is64 ? "64;)" : "32;)");
}

std::string userAgent() { return userAgentFor(systemName().second, kvsys::Is64BitSystem()); }

}  // namespace korvel::analytics

// The device identity: where the identity file lives (with the "Set.ini" redirection
// beside the program), loading and saving it, issuing distinct ids, and the texts that
// describe the system. Path functions take the separator so both builds test the
// Windows form.
#pragma once

#include "KvTrackerContext.h"

#include <functional>
#include <string>
#include <utility>

namespace korvel::analytics {

// "<program folder>\Set.ini" for the running program's path.
std::string redirectionFilePath(const std::string& programPath, char sep);

struct IdentityPaths {
  std::string dataDir;     // ends with the separator
  std::string configFile;
};
// configuredPath: the redirection's value ("" when there is none).
IdentityPaths computeIdentityPaths(const std::string& configuredPath, const std::string& dataRoot,
                                   const std::string& appName, char sep);

// Creates every missing folder along the path; the first failure stops the walk.
void createDirectories(const std::string& path, char sep);

// Resolves the context's dataDir and configFile for this program and creates the folders.
void resolvePaths(KvTrackerContext& context, const std::string& appName);
void resolvePaths(KvTrackerContext& context, const std::string& appName, const std::string& programPath,
                  const std::string& dataRoot, char sep);

void loadIdentity(KvTrackerContext& context);
void saveIdentity(const KvTrackerContext& context);
void writeUninstallInfo(const KvTrackerContext& context, const std::string& appStore,
                        const std::string& appName, const std::string& appVersion);

// A GUID source returns 32 hexadecimal digits, or "" when the system refuses.
using GuidSource = std::function<std::string()>;
std::string systemGuid();
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X" from the source; after it fails
// eleven times, a text drawn from the process-wide MT19937 engine.
std::string newDistinctId(const GuidSource& source = systemGuid);

// The version name for the kernel's numbers (known false: they could not be read).
std::string versionNameFor(bool known, unsigned major, unsigned minor, unsigned build, bool is64,
                           bool serverR2);
// ("Windows", version name) of the running system.
std::pair<std::string, std::string> systemName();
std::string userAgentFor(const std::string& versionName, bool is64);
std::string userAgent();

}  // namespace korvel::analytics

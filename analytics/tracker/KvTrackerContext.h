// What the tracker keeps between reports: the identity loaded from and saved to its
// identity file, the locale, the folders and the count of records not yet flushed.
#pragma once

#include <atomic>
#include <string>

namespace korvel::analytics {

struct KvTrackerContext {
  bool isLogined = false;
  std::string userId;
  std::string distinctId;
  std::string primaryDistinctId;
  int userVipLevel = 0;
  std::string logFile;
  std::string locale;
  std::string dataDir;
  std::string configFile;
  std::string serverUrl;  // the service address the stored identity belongs to
  std::atomic<int> pendingRecords{0};
};

}  // namespace korvel::analytics

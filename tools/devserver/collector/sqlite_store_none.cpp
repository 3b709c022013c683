#include "collector/record_store.h"

namespace collector {

// The Win32 build has no SQLite; callers fall back to MemoryRecordStore.
std::unique_ptr<RecordStore> OpenSqliteRecordStore(const std::string& path, std::string& error) {
  error = "SQLite is not part of this build";
  return nullptr;
}

}  // namespace collector

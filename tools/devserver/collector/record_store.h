// Where the collector keeps the records it accepts. SQLite in the native build
// (SqliteRecordStore); an in-memory store everywhere, which the Win32 build uses because
// it has no SQLite.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace collector {

struct StoredRecord {
  int64_t id = 0;          // assigned by the store, ascending
  int64_t receivedMs = 0;  // milliseconds since 1970 when the batch arrived
  std::string type;
  std::string event;       // empty for profile records
  std::string distinctId;
  std::string json;        // the record exactly as it was posted
};

// Thread-safe: the server calls it from its worker threads.
class RecordStore {
 public:
  virtual ~RecordStore() = default;
  // Adds all records or none; false when the store failed.
  virtual bool Add(const std::vector<StoredRecord>& records) = 0;
  virtual std::vector<StoredRecord> All() const = 0;
  virtual size_t Count() const = 0;
  virtual void Clear() = 0;
};

class MemoryRecordStore : public RecordStore {
 public:
  bool Add(const std::vector<StoredRecord>& records) override;
  std::vector<StoredRecord> All() const override;
  size_t Count() const override;
  void Clear() override;

 private:
  mutable std::mutex m_mutex;
  std::vector<StoredRecord> m_records;
  int64_t m_nextId = 1;
};

// A SQLite database at path (":memory:" for a private one); null when it cannot be
// opened or SQLite is not part of this build.
std::unique_ptr<RecordStore> OpenSqliteRecordStore(const std::string& path, std::string& error);

// The store of the standalone program: SQLite at sqlitePath, or in memory when the path
// is empty or the database cannot be opened (said on standard error).
std::unique_ptr<RecordStore> OpenRecordStore(const std::string& sqlitePath);

}  // namespace collector

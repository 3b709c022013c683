/*
 * Keeps records in a vector under one mutex, and chooses between this store and SQLite for a given
 * path. Callers get copies, so they can read a snapshot while other threads add or clear.
 */
#include "collector/record_store.h"

#include <cstdio>

namespace collector {

bool MemoryRecordStore::Add(const std::vector<StoredRecord>& records) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (StoredRecord record : records) {
    // The id passed in is overwritten. Clear leaves the counter alone, so ids are not reused after
    // it.
    record.id = m_nextId++;
    m_records.push_back(std::move(record));
  }
  return true;
}

std::vector<StoredRecord> MemoryRecordStore::All() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records;
}

size_t MemoryRecordStore::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records.size();
}

void MemoryRecordStore::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.clear();
}

std::unique_ptr<RecordStore> OpenRecordStore(const std::string& sqlitePath) {
  if (!sqlitePath.empty()) {
    std::string error;
    if (auto store = OpenSqliteRecordStore(sqlitePath, error)) return store;
    std::fprintf(stderr, "collector: cannot open %s (%s); keeping records in memory\n",
                 sqlitePath.c_str(), error.c_str());
  }
  return std::make_unique<MemoryRecordStore>();
}

}  // namespace collector

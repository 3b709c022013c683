#include "collector/record_store.h"

namespace collector {

bool MemoryRecordStore::Add(const std::vector<StoredRecord>& records) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (StoredRecord record : records) {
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

}  // namespace collector

// The bounded record queue (oldest first). Thread-safe; every operation takes its lock
// only briefly.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace collect_sdk {

class RecordQueue {
 public:
  static constexpr size_t kCapacity = 1024;

  explicit RecordQueue(size_t capacity = kCapacity) : m_capacity(capacity) {}

  // Appends; a full queue drops its oldest record.
  void Push(std::string record);
  // Takes out the oldest min(size, count) records.
  std::vector<std::string> TakeFront(size_t count);
  // Puts records (oldest first) back in front, keeping only as many of the newest of
  // them as there is room for.
  void PutBack(std::vector<std::string> records);
  size_t Size() const;
  std::vector<std::string> Snapshot() const;

 private:
  const size_t m_capacity;
  mutable std::mutex m_mutex;
  std::deque<std::string> m_records;
};

}  // namespace collect_sdk

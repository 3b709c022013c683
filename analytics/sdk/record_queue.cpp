/*
 * Holds records in a deque guarded by one mutex, oldest at the front. Push adds at the back, while
 * TakeFront and PutBack work at the front, so a batch taken out and returned keeps its place ahead
 * of records pushed in the meantime.
 */
#include "analytics/sdk/record_queue.h"

#include <algorithm>

namespace collect_sdk {

void RecordQueue::Push(std::string record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.push_back(std::move(record));
  while (m_records.size() > m_capacity) m_records.pop_front();
}

std::vector<std::string> RecordQueue::TakeFront(size_t count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const size_t n = std::min(count, m_records.size());
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(std::move(m_records.front()));
    m_records.pop_front();
  }
  return out;
}

void RecordQueue::PutBack(std::vector<std::string> records) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Pushes may have filled the queue since the batch left, and the comparison keeps the unsigned
  // subtraction from wrapping.
  const size_t room = m_capacity > m_records.size() ? m_capacity - m_records.size() : 0;
  const size_t keep = std::min(room, records.size());
  // Newest first, so that the oldest kept record ends up at the very front.
  for (size_t i = 0; i < keep; ++i) {
    m_records.push_front(std::move(records[records.size() - 1 - i]));
  }
}

size_t RecordQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records.size();
}

std::vector<std::string> RecordQueue::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_records.begin(), m_records.end()};
}

}  // namespace collect_sdk

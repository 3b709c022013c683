// Records the events a runner or the orchestrator sends, from any thread.
#pragma once

#include "download/downloader.h"
#include "base/text.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace zvtest {

// Equality compares value exactly, without a tolerance.
struct Event {
  int code;
  double value;
  std::wstring text;
  bool operator==(const Event& other) const {
    return code == other.code && value == other.value && text == other.text;
  }
};

inline void PrintTo(const Event& e, std::ostream* os) {
  *os << "{" << e.code << ", " << e.value << ", \"" << Utils::WideToUtf8(e.text) << "\"}";
}

// One mutex guards the list, so a runner's worker can add events while the test thread reads
// copies of it. The callback keeps a pointer to the recorder, which must therefore outlive every
// runner that may still call it.
class EventRecorder {
 public:
  DownloadCallback Callback() {
    return [this](int code, double value, const wchar_t* text) {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Events.push_back({code, value, text ? text : L""});
      m_Changed.notify_all();
    };
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Events;
  }
  std::vector<int> Codes() {
    std::vector<int> codes;
    // Events() takes the lock itself; holding it here as well would lock a non-recursive mutex
    // twice.
    for (const Event& e : Events()) codes.push_back(e.code);
    return codes;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.clear();
  }
  // Waits until an event with one of the codes has arrived; false after the timeout.
  bool WaitFor(std::vector<int> codes, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The predicate searches the whole list before waiting, so an event that came earlier counts
    // at once; call Clear() first to wait for a new one.
    return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      for (const Event& e : m_Events)
        for (int code : codes)
          if (e.code == code) return true;
      return false;
    });
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<Event> m_Events;
};

}  // namespace zvtest

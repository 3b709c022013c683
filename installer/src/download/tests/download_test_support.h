// Shared by the downloader tests: libcurl's global start, an event recorder, a timing
// that makes every progress point fire and every wait instant, and test bytes.
#pragma once

#include "download/download_timing.h"
#include "download/downloader.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dltest {

struct Event {
  int code;
  double value;
  std::wstring text;
};

// Collects the events of one downloader; thread-safe.
class Recorder {
 public:
  // The callback to hand a downloader. onEvent (optional) runs inside it, after the
  // event was recorded, on the downloader's thread.
  DownloadCallback Callback(std::function<void(const Event&)> onEvent = nullptr);
  // Waits until `count` events ending a run (success, fail, retry) have arrived.
  bool WaitForEnds(size_t count, int timeoutMs = 60000);
  // The code of the n-th event that ended a run (1-based); 0 before there are n. Later
  // events may belong to the next run already, so the last event is no guide.
  int EndCode(size_t n) const;
  std::vector<Event> Events() const;
  // The codes in order with runs of progress folded into one: "1001 1002 1006 1003".
  std::string Sequence() const;
  // Progress values, in order.
  std::vector<double> Progress() const;
  void Clear();

 private:
  mutable std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::vector<Event> m_Events;
  size_t m_Ends = 0;
};

// Every call of now() is a new second; waits return at once and are written down.
struct FastTiming {
  DownloadTiming Timing();
  std::vector<uint32_t> Waits() const;

  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<uint32_t>> waits = std::make_shared<std::vector<uint32_t>>();
};

// Deterministic bytes that do not repeat with a short period.
std::string Bytes(size_t size, uint32_t seed = 1);
// Whole file contents, or "<missing>".
std::string ReadFile(const std::wstring& path);
bool Exists(const std::wstring& path);

}  // namespace dltest

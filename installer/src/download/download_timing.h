// The clock and the waits of the curl downloaders, replaceable so that tests can make
// every progress point fire at once and the retry waits take no time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

struct DownloadTiming {
  // Calendar second (seconds since 1970) for the once-a-second progress rules.
  std::function<int64_t()> now;
  // Waits ms milliseconds, or less when cancel becomes true meanwhile.
  std::function<void(uint32_t ms, const std::atomic<bool>& cancel)> wait;

  // time() and a wait that looks at the cancel flag every few milliseconds.
  static DownloadTiming System();
};

/*
 * Supplies the real clock and a cancellable wait built from short sleeps.
 */
#include "download_timing.h"

#include "base/system.h"

#include <ctime>

DownloadTiming DownloadTiming::System() {
  DownloadTiming timing;
  timing.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
  timing.wait = [](uint32_t ms, const std::atomic<bool>& cancel) {
    constexpr uint32_t kSliceMs = 10;
    // A wait of 25 ms sleeps 10, 10 and 5.
    for (uint32_t waited = 0; waited < ms && !cancel; waited += kSliceMs)
      Utils::SleepMs(ms - waited < kSliceMs ? ms - waited : kSliceMs);
  };
  return timing;
}

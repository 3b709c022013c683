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

  // A request that moves fewer than stall.bytesPerSecond for stall.seconds in a row (also
  // while it waits for the response) has stalled and fails its attempt (28); the next
  // attempt resumes from the part file. Tests make the bounds short.
  // Nothing honest is that slow: a 56k modem or a poor mobile link moves 5 KiB a second
  // and more, and each of two ranges gets half of it. Lost packets leave TCP silent while
  // it retransmits with a doubling back-off (1, 2, 4, 8 s ...) before the bytes flow
  // again; half a minute lets that pass, while a server that really stopped costs only
  // half a minute per attempt. libcurl measures the speed over the last five seconds,
  // so a stall is noticed up to five seconds later than stallSeconds.
  struct Stall {
    long bytesPerSecond = 1024;
    long seconds = 30;
  } stall;

  // time() and a wait that looks at the cancel flag every few milliseconds.
  static DownloadTiming System();
};

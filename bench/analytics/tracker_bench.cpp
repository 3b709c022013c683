// The caller's cost of a counting report (a click with its A/B label, through the
// shared tracker's wrapper): before any post has succeeded, after one has, and while a
// flush on another thread is stuck on a collector that does not answer. Prints one line
// per state: "<state> <median us> <p99 us> <max us>".
#include "collector/collector.h"
#include "analytics/tracker/AnalyticsTracker.h"
#include "base/system.h"
#include "base/text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace korvel::analytics;

namespace {

void measure(const char* state, int reports) {
  const auto tracker = getSharedTracker();
  KvEventClick click;
  click.name = "\xE7\xAB\x8B\xE5\x8D\xB3\xE5\xAE\x89\xE8\xA3\x85";
  click.clickType = KvClickType::Button;
  std::vector<double> us;
  us.reserve(reports);
  for (int i = 0; i < reports; ++i) {
    const auto start = std::chrono::steady_clock::now();
    KvContextProperties context;
    context.setProperty("kvc_ab", "IN", {KvEventType::Click});
    tracker->trackClick(click, context);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  printf("%s %.1f %.1f %.1f\n", state, us[us.size() / 2], us[us.size() * 99 / 100], us.back());
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int reports = argc > 1 ? std::max(100, atoi(argv[1])) : 2000;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("kvbench-" + std::to_string(Utils::TickCount()));
  std::filesystem::create_directories(folder);
  Utils::SetEnv(L"ZV_ANALYTICS_DATA_ROOT", Utils::Utf8ToWide(folder.u8string()));

  collector::LoopbackCollector service;
  if (!service.Start()) return 1;
  KvTrackerConfig config;
  config.appName = "Bench";
  config.appVersion = "1.0";
  config.appStore = "bench.exe";
  config.serverUrl = service.PostUrl();
  createSharedTracker(config);

  measure("before_first_post", reports);
  getSharedTracker()->trackCrash("flush");  // flushes on a worker: the first post succeeds
  for (int i = 0; i < 500 && service.collector().PostCount() == 0; ++i) Utils::SleepMs(10);
  Utils::SleepMs(50);
  measure("after_a_post", reports);

  // A flushing report on another thread now posts and hangs on the silent collector.
  service.collector().SetStallMs(2000);
  std::thread stuck([] { getSharedTracker()->trackCrash("stuck"); });
  Utils::SleepMs(50);
  measure("during_a_stuck_flush", reports);
  service.collector().Stop();
  stuck.join();
  shutdownSharedTracker();
  service.Stop();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return 0;
}

#include "download_test_support.h"

#include "base/system.h"
#include "base/text.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace dltest {
namespace {

// libcurl's global start and clean-up, once per test program, as the installer does.
class CurlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK); }
  void TearDown() override { curl_global_cleanup(); }
};
::testing::Environment* const g_CurlEnvironment = ::testing::AddGlobalTestEnvironment(new CurlEnvironment);

// A retry ends a run as well: "1001 1005 1001 1004" holds two ends, so a test that restarts on
// retry waits for 2.
bool EndsRun(int code) { return code == DL_CODE_SUCCESS || code == DL_CODE_FAIL || code == DL_CODE_RETRY; }

}  // namespace

// The returned callback keeps a pointer to this recorder, which must therefore outlive the
// downloader.
DownloadCallback Recorder::Callback(std::function<void(const Event&)> onEvent) {
  return [this, onEvent](int code, double value, const wchar_t* text) {
    Event event{code, value, text ? text : L""};
    {
      // The lock is released before onEvent runs. The mutex is not recursive, so a reaction that
      // read the recorder would otherwise deadlock.
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Events.push_back(event);
    }
    if (onEvent) onEvent(event);
    // Counted after the reaction, so that a waiter sees what the reaction started.
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (EndsRun(code)) ++m_Ends;
    m_Changed.notify_all();
  };
}

// Ends are counted since construction or the last Clear, so a second run on the same recorder is
// awaited with 2. Ends that came before the call count, and a timeout returns false.
bool Recorder::WaitForEnds(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_Ends >= count; });
}

int Recorder::EndCode(size_t n) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  size_t seen = 0;
  for (const Event& event : m_Events)
    if (EndsRun(event.code) && ++seen == n) return event.code;
  return 0;
}

std::vector<Event> Recorder::Events() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Events;
}

std::string Recorder::Sequence() const {
  std::string text;
  int last = 0;
  for (const Event& event : Events()) {
    // Only neighbouring progress events fold: 1002 1002 1006 1002 becomes "1002 1006 1002".
    if (event.code == DL_CODE_PROGRESS && last == DL_CODE_PROGRESS) continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(event.code);
    last = event.code;
  }
  return text;
}

void Recorder::Clear() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Events.clear();
  m_Ends = 0;
}

std::vector<double> Recorder::Progress() const {
  std::vector<double> values;
  for (const Event& event : Events())
    if (event.code == DL_CODE_PROGRESS) values.push_back(event.value);
  return values;
}

// Each call makes a fresh clock whose first reading is 1001. It is atomic because several threads
// may read it.
DownloadTiming FastTiming::Timing() {
  auto clock = std::make_shared<std::atomic<int64_t>>(1000);
  DownloadTiming timing;
  timing.now = [clock] { return ++*clock; };
  // The closure holds the shared pointers, not this object, so assigning a new FastTiming gives an
  // empty list while older closures keep writing to their own.
  auto m = mutex;
  auto w = waits;
  timing.wait = [m, w](uint32_t ms, const std::atomic<bool>&) {
    std::lock_guard<std::mutex> lock(*m);
    w->push_back(ms);
  };
  return timing;
}

std::vector<uint32_t> FastTiming::Waits() const {
  std::lock_guard<std::mutex> lock(*mutex);
  return *waits;
}

std::string Bytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  // The multiplier is odd, so different seeds give different states. Adding 1 keeps seed 0 from
  // starting at state 0, where the shifts below would yield nothing but zeros.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x);
  }
  return bytes;
}

std::string ReadFile(const std::wstring& path) {
  FILE* fp = Utils::OpenFile(path, "rb");
  if (!fp) return "<missing>";
  std::string bytes;
  char block[65536];
  for (size_t got; (got = std::fread(block, 1, sizeof block, fp)) > 0;) bytes.append(block, got);
  std::fclose(fp);
  return bytes;
}

bool Exists(const std::wstring& path) {
  FILE* fp = Utils::OpenFile(path, "rb");
  if (fp) std::fclose(fp);
  return fp != nullptr;
}

}  // namespace dltest

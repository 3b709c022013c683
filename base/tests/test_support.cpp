/*
 * Implements the temporary folder and the log capture used by the tests. The log sink is a plain
 * function without an object, so captured lines go into one list shared by the whole file, guarded
 * by a mutex. A new capture empties that list and takes over the sink, so captures should follow
 * one another and not overlap.
 */
#include "test_support.h"

#include <atomic>
#include <filesystem>
#include <fstream>

namespace zvtest {
namespace fs = std::filesystem;

namespace {
// Wide paths without depending on the C locale natively.
fs::path FsPath(const std::wstring& path) {
#ifdef _WIN32
  return fs::path(path);
#else
  return fs::u8path(Utils::WideToUtf8(path));
#endif
}

std::wstring FromFsPath(const fs::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  return Utils::Utf8ToWide(path.u8string());
#endif
}

// Needed because the sink runs on whichever thread writes the log line, while the test reads from
// its own.
std::mutex g_Mutex;
std::vector<std::wstring> g_Lines;
std::atomic<int> g_Counter{0};
}  // namespace

TempDir::TempDir(const std::wstring& tag) {
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    // The tick count keeps separate runs apart, and the counter separates folders made within one
    // tick. create_directories returns false for a folder that already exists, so the loop moves
    // on to the next number.
    const fs::path candidate = base / FsPath(tag + L"-" + std::to_wstring(Utils::TickCount()) + L"-" +
                                             std::to_wstring(++g_Counter));
    std::error_code ec;
    if (fs::create_directories(candidate, ec)) {
      m_Path = FromFsPath(candidate);
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports failure without throwing, which a destructor must not do.
  fs::remove_all(FsPath(m_Path), ec);
}

void TempDir::write(const std::wstring& name, const std::string& bytes) const {
  std::ofstream out(FsPath(file(name)), std::ios::binary | std::ios::trunc);
  out << bytes;
}

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> lock(g_Mutex);
  // Lines stay in the list after a capture ends, so they are dropped before the new one starts to
  // listen.
  g_Lines.clear();
  Utils::SetLogSink(&LogCapture::Sink);
}

LogCapture::~LogCapture() { Utils::SetLogSink(nullptr); }

void LogCapture::Sink(const wchar_t* line) {
  std::lock_guard<std::mutex> lock(g_Mutex);
  g_Lines.emplace_back(line);
}

std::vector<std::wstring> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(g_Mutex);
  // A copy made under the lock, so callers can walk it while other threads go on logging.
  return g_Lines;
}

bool LogCapture::contains(const std::wstring& text) const {
  for (const auto& line : lines())
    if (line.find(text) != std::wstring::npos) return true;
  return false;
}

}  // namespace zvtest

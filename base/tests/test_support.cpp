#include "test_support.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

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

namespace {
#ifdef _WIN32
// Wine's own export: the Unix path of a Windows path; absent on Windows.
std::string UnixPath(const std::wstring& path) {
  using Convert = char*(__cdecl*)(const wchar_t*);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  char* unixPath = convert(path.c_str());
  if (!unixPath) return {};
  std::string result = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

// Wine starts a Unix program named by its Windows path.
bool RunUnix(const std::wstring& program, const std::wstring& arguments) {
  std::wstring commandLine = program + L" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// The handle of a Unix child may signal before the program is done: the name in the
// folder's listing (a dangling link included) is what tells.
bool Listed(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

void WaitUntilListed(const std::wstring& path, bool listed) {
  for (int i = 0; i < 500 && Listed(path) != listed; ++i) Sleep(10);
}

// Wine hands the Unix program its arguments split at spaces, quotes and all: the
// temporary folders the tests use have none.
std::wstring Quoted(const std::string& unixPath) { return Utils::Utf8ToWide(unixPath); }
#endif
}  // namespace

PlantedLink::PlantedLink(const std::wstring& link, const std::wstring& target, bool hard) : m_Link(link) {
#ifdef _WIN32
  const std::string unixLink = UnixPath(link), unixTarget = UnixPath(target);
  if (!unixLink.empty() && !unixTarget.empty()) {
    RunUnix(L"Z:\\bin\\ln", std::wstring(hard ? L"" : L"-s ") + Quoted(unixTarget) + L" " + Quoted(unixLink));
    WaitUntilListed(link, true);
  } else if (hard) {
    CreateHardLinkW(link.c_str(), target.c_str(), nullptr);
  } else {
    CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x2 /* SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE */);
  }
  m_Made = GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  const std::string narrowLink = Utils::WideToUtf8(link), narrowTarget = Utils::WideToUtf8(target);
  m_Made = (hard ? ::link(narrowTarget.c_str(), narrowLink.c_str()) : symlink(narrowTarget.c_str(), narrowLink.c_str())) == 0;
#endif
}

PlantedLink::~PlantedLink() {
#ifdef _WIN32
  // Under Wine a delete through the Windows side would reach the link's target.
  const std::string unixLink = UnixPath(m_Link);
  if (!unixLink.empty()) {
    RunUnix(L"Z:\\bin\\rm", L"-f " + Quoted(unixLink));
    WaitUntilListed(m_Link, false);
  } else {
    DeleteFileW(m_Link.c_str());
  }
#else
  unlink(Utils::WideToUtf8(m_Link).c_str());
#endif
}

std::string ReadFile(const std::wstring& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

#include "log_file.h"

#include "log.h"
#include "system.h"
#include "text.h"

#include <atomic>

namespace Utils {
namespace {
std::atomic<LogFile*> g_File{nullptr};

// The folder is the user's temporary folder: a link at either name must not turn the
// move into a delete or a replacement of the file it points at.
bool ClearLogName(const std::wstring& path) {
  const std::wstring previous = path + L".1";
  OwnFileResult moved = MoveOwnFile(path, previous);
  if (moved == OwnFileResult::kRefused) return false;
  if (moved == OwnFileResult::kFailed && RemoveOwnFile(previous) == OwnFileResult::kDone)
    moved = MoveOwnFile(path, previous);
  if (moved == OwnFileResult::kDone || moved == OwnFileResult::kAbsent) return true;
  // No room at ".1" (a link there, or a file held open): the earlier run's file goes
  // instead, so that this run keeps its log.
  const OwnFileResult removed = RemoveOwnFile(path);
  return removed == OwnFileResult::kDone || removed == OwnFileResult::kAbsent;
}
}  // namespace

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const std::wstring& path, uint64_t capBytes) {
  std::lock_guard<std::mutex> hold(m_Lock);
  if (m_File) {
    fclose(m_File);
    m_File = nullptr;
  }
  m_Path = path;
  m_Cap = capBytes;
  m_Written = 0;
  m_CapNoted = false;
  if (path.empty()) return false;
  if (!ClearLogName(path)) return false;
  m_File = CreateLogStream(path);
  return m_File != nullptr;
}

void LogFile::Close() {
  std::lock_guard<std::mutex> hold(m_Lock);
  if (m_File) fclose(m_File);
  m_File = nullptr;
}

bool LogFile::IsOpen() const {
  std::lock_guard<std::mutex> hold(m_Lock);
  return m_File != nullptr;
}

void LogFile::Write(const std::wstring& line, bool always) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == L'\r' || line[end - 1] == L'\n')) --end;
  std::string bytes = WideToUtf8(line.substr(0, end));
  bytes += "\r\n";
  std::lock_guard<std::mutex> hold(m_Lock);
  if (!m_File) return;
  // With a cap of 100 and 95 bytes written, a 10-byte line is replaced by the note, which is
  // itself not held to the cap.
  if (!always && m_Written + bytes.size() > m_Cap) {
    if (m_CapNoted) return;
    m_CapNoted = true;
    bytes = "(the log file reached its cap of " + std::to_string(m_Cap) +
            " bytes: later lines are left out, the result follows)\r\n";
  }
  if (fwrite(bytes.data(), 1, bytes.size(), m_File) == bytes.size()) m_Written += bytes.size();
  fflush(m_File);
}

void SetLogFile(LogFile* file) { g_File = file; }
LogFile* GetLogFile() { return g_File.load(); }

void WriteLineToLogFile(const wchar_t* line, bool always) {
  if (LogFile* file = g_File.load()) file->Write(line ? line : L"", always);
}

}  // namespace Utils

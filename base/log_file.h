// The log's file: besides the debugger output, every line that WriteLog formats goes to
// the file that SetLogFile names, as UTF-8 with a CR LF after each line. A line is
// written whole under a lock, so lines of several threads never interleave, and handed
// to the system at once (one write per line, no flush per byte), so a crash keeps
// everything logged before it.
//
// The file has a cap: a line that would take it past the cap is left out, with one note
// saying so, except the lines written with `always` (the run's result), which always go
// in. Opening moves an earlier file at the same path to "<path>.1" (replacing what was
// there), so the previous run stays beside the current one. The folder may be one that
// other programs of the user write, so neither name is followed when it is a link: a
// link at "<path>.1" stays, and the earlier file is deleted instead of moved; a link at
// the path itself leaves the run without a file. The new file is always created new,
// never truncated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "log.h"

namespace Utils {

class LogFile {
 public:
  static constexpr uint64_t kDefaultCapBytes = uint64_t(4) << 20;

  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // False (and no file) when the path cannot be opened for writing or is a link; the
  // earlier file has been moved to ".1" by then when that was possible.
  bool Open(const std::wstring& path, uint64_t capBytes = kDefaultCapBytes);
  void Close();
  bool IsOpen() const;
  // Any thread. A line end is added when the line has none; the line's own trailing
  // CR and LF characters are replaced by one CR LF.
  void Write(const std::wstring& line, bool always = false);
  const std::wstring& Path() const { return m_Path; }

 private:
  mutable std::mutex m_Lock;
  FILE* m_File = nullptr;
  std::wstring m_Path;
  uint64_t m_Written = 0;
  uint64_t m_Cap = kDefaultCapBytes;
  bool m_CapNoted = false;
};

// The file WriteLog writes to besides the debugger output; nullptr for none. The object
// must outlive every thread that may still log.
void SetLogFile(LogFile* file);
LogFile* GetLogFile();
// Hands one formatted line to the file, when there is one.
void WriteLineToLogFile(const wchar_t* line, bool always = false);
// Formats a line as WriteLog does, for the file alone (the run's command line, settings
// and result): the debugger output keeps its documented lines.
void WriteFileLog(bool always, const wchar_t* format, ...);

// The system's folder for temporary files (GetTempPathW on Windows, TMPDIR or /tmp
// natively), without a trailing separator.
std::wstring TemporaryFolder();
// Creates a new file at path for LogFile, where nothing may lie yet (not even a link);
// nullptr when something does (a wide path on Windows).
FILE* CreateLogStream(const std::wstring& path);

}  // namespace Utils

// ZV_FILE_LOG(always, L"message %d\r\n", value): like ZV_LOG, to the log file alone.
#define ZV_FILE_LOG(always, format, ...)                                                    \
  do {                                                                                      \
    static const std::string zvLogLabel_ = ::Utils::LogLabelFromSignature(__PRETTY_FUNCTION__); \
    const ::Utils::LogStamp zvStamp_ = ::Utils::LogStamp::Now();                            \
    ::Utils::WriteFileLog(always, ZV_LOG_PREFIX format, zvStamp_.pid, zvStamp_.tid,         \
                          zvStamp_.year, zvStamp_.month, zvStamp_.day, zvStamp_.hour,       \
                          zvStamp_.minute, zvStamp_.second, zvStamp_.millisecond,           \
                          zvLogLabel_.c_str(), __LINE__ __VA_OPT__(, ) __VA_ARGS__);        \
  } while (0)

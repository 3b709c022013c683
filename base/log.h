// Diagnostic log: one line per call, handed to the debugger output on Windows
// (OutputDebugStringW) and to standard error in the native build, and to the log file
// when one is open (base/log_file.h). No level,
// no buffering; any thread may log at any time.
#pragma once

#include <string>

namespace Utils {

// Formats a wide printf-style line and hands it to the log sink. The format and its
// arguments use the C library's wide conventions: write %ls for wide strings and %hs
// for narrow ones. A failed allocation drops the line silently.
void WriteLog(const wchar_t* format, ...);

// Where finished lines go. Tests replace it to read what was logged; nullptr restores
// the system sink. Not thread-safe to change while other threads log.
using LogSink = void (*)(const wchar_t* line);
void SetLogSink(LogSink sink);

// The qualified function name of a logging statement ("CDownloadInstaller::Start"),
// cut out of the compiler's pretty function signature.
std::string LogLabelFromSignature(const char* prettyFunction);

struct LogStamp {
  unsigned long pid, tid;
  int year, month, day, hour, minute, second, millisecond;
  static LogStamp Now();
};

}  // namespace Utils

#define ZV_LOG_PREFIX L"<P%05lu><T%05lu><%04d-%02d-%02d %02d:%02d:%02d.%03d>(%hs)<%04d>: "

// ZV_LOG(L"message %d\r\n", value): one log line with the process id, thread id, local
// time, qualified function name and source line in front of the message.
#define ZV_LOG(format, ...)                                                                 \
  do {                                                                                      \
    static const std::string zvLogLabel_ = ::Utils::LogLabelFromSignature(__PRETTY_FUNCTION__); \
    const ::Utils::LogStamp zvStamp_ = ::Utils::LogStamp::Now();                            \
    ::Utils::WriteLog(ZV_LOG_PREFIX format, zvStamp_.pid, zvStamp_.tid, zvStamp_.year,      \
                      zvStamp_.month, zvStamp_.day, zvStamp_.hour, zvStamp_.minute,         \
                      zvStamp_.second, zvStamp_.millisecond, zvLogLabel_.c_str(),           \
                      __LINE__ __VA_OPT__(, ) __VA_ARGS__);                                 \
  } while (0)

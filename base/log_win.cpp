#include "log.h"
#include "log_file.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Utils {
namespace {
LogSink g_Sink = nullptr;
}

void SetLogSink(LogSink sink) { g_Sink = sink; }

LogStamp LogStamp::Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {GetCurrentProcessId(), GetCurrentThreadId(), t.wYear, t.wMonth, t.wDay,
          t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

namespace {
// toDebugger: the line goes to the debugger output (or the test's sink) and the log
// file; otherwise to the log file alone.
void WriteLogV(bool toDebugger, bool always, const wchar_t* format, va_list args) {
  va_list counting;
  va_copy(counting, args);
  const int count = _vscwprintf(format, counting);
  va_end(counting);
  if (count < 0) return;
  // One allocation per line; nothing is logged when it fails.
  wchar_t* line = static_cast<wchar_t*>(malloc((count + 2) * sizeof(wchar_t)));
  if (!line) return;
  _vsnwprintf(line, count + 1, format, args);
  line[count] = L'\0';
  if (toDebugger) {
    if (g_Sink) g_Sink(line); else OutputDebugStringW(line);
  }
  WriteLineToLogFile(line, always);
  free(line);
}
}  // namespace

void WriteLog(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLogV(true, false, format, args);
  va_end(args);
}

void WriteFileLog(bool always, const wchar_t* format, ...) {
  if (!GetLogFile()) return;
  va_list args;
  va_start(args, format);
  WriteLogV(false, always, format, args);
  va_end(args);
}

}  // namespace Utils

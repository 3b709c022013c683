#include "log.h"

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

void WriteLog(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  va_list counting;
  va_copy(counting, args);
  const int count = _vscwprintf(format, counting);
  va_end(counting);
  if (count < 0) { va_end(args); return; }
  // One allocation per line; nothing is logged when it fails.
  wchar_t* line = static_cast<wchar_t*>(malloc((count + 2) * sizeof(wchar_t)));
  if (line) {
    _vsnwprintf(line, count + 1, format, args);
    line[count] = L'\0';
    if (g_Sink) g_Sink(line); else OutputDebugStringW(line);
    free(line);
  }
  va_end(args);
}

}  // namespace Utils

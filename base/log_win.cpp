/*
 * Supplies the log's time stamp, line formatting and debugger sink from the Windows API and its C
 * runtime.
 */
#include "log.h"
#include "log_platform.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Utils {

LogStamp LogStamp::Now() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {GetCurrentProcessId(), GetCurrentThreadId(), t.wYear, t.wMonth, t.wDay,
          t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

wchar_t* FormatLogLine(const wchar_t* format, va_list args) {
  va_list counting;
  // Counting uses up the list it is given, so it works on a copy and leaves args for the real
  // formatting.
  va_copy(counting, args);
  const int count = _vscwprintf(format, counting);
  va_end(counting);
  if (count < 0) return nullptr;
  // One allocation per line; nothing is logged when it fails.
  wchar_t* line = static_cast<wchar_t*>(malloc((count + 2) * sizeof(wchar_t)));
  if (!line) return nullptr;
  // The count leaves out the terminator: a 10-character line is formatted with a limit of 11 and
  // its null goes to index 10.
  _vsnwprintf(line, count + 1, format, args);
  line[count] = L'\0';
  return line;
}

void SystemLogSink(const wchar_t* line) { OutputDebugStringW(line); }

}  // namespace Utils

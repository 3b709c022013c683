// What each platform gives the log (log_win.cpp, log_posix.cpp); the rest is portable
// (log.cpp).
#pragma once

#include <cstdarg>

namespace Utils {

// The formatted line in memory from malloc, or nullptr when it cannot be made.
wchar_t* FormatLogLine(const wchar_t* format, va_list args);
// Where a line goes when no test sink is set: the debugger output on Windows,
// standard error elsewhere.
void SystemLogSink(const wchar_t* line);

}  // namespace Utils

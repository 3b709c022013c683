#include "log.h"
#include "log_platform.h"

#include "text.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>

namespace Utils {

LogStamp LogStamp::Now() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm local;
  localtime_r(&tv.tv_sec, &local);
  return {static_cast<unsigned long>(getpid()), static_cast<unsigned long>(syscall(SYS_gettid)),
          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
          local.tm_sec, static_cast<int>(tv.tv_usec / 1000)};
}

wchar_t* FormatLogLine(const wchar_t* format, va_list args) {
  // glibc has no counting call for wide formats: grow the buffer until the line fits.
  size_t size = 256;
  for (int attempt = 0; attempt < 16; ++attempt, size *= 2) {
    wchar_t* line = static_cast<wchar_t*>(malloc(size * sizeof(wchar_t)));
    if (!line) return nullptr;
    va_list copy;
    va_copy(copy, args);
    const int n = vswprintf(line, size, format, copy);
    va_end(copy);
    if (n >= 0) return line;
    free(line);
  }
  return nullptr;
}

void SystemLogSink(const wchar_t* line) {
  // UTF-8 whatever the locale, so Chinese messages stay readable.
  const std::string bytes = WideToUtf8(line);
  fwrite(bytes.data(), 1, bytes.size(), stderr);
}

}  // namespace Utils

#include "log.h"
#include "log_file.h"
#include "log_platform.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace Utils {
namespace {
LogSink g_Sink = nullptr;

// toDebugger: the line goes to the system's sink (or the test's) and the log file;
// otherwise to the log file alone.
void WriteLogV(bool toDebugger, bool always, const wchar_t* format, va_list args) {
  wchar_t* line = FormatLogLine(format, args);
  if (!line) return;
  if (toDebugger) (g_Sink ? g_Sink : SystemLogSink)(line);
  WriteLineToLogFile(line, always);
  free(line);
}
}  // namespace

void SetLogSink(LogSink sink) { g_Sink = sink; }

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

std::string LogLabelFromSignature(const char* prettyFunction) {
  std::string sig = prettyFunction ? prettyFunction : "";
  // Template functions carry " [with T = ...]"; the name is what stands before it.
  const size_t with = sig.find(" [with ");
  if (with != std::string::npos) sig.erase(with);
  // The parameter list is the last parenthesised group at nesting depth zero.
  size_t close = sig.rfind(')');
  if (close == std::string::npos) return sig;
  int depth = 0;
  size_t open = std::string::npos;
  for (size_t i = close + 1; i-- > 0;) {
    if (sig[i] == ')') ++depth;
    else if (sig[i] == '(' && --depth == 0) { open = i; break; }
  }
  if (open == std::string::npos) return sig;
  // The name runs back from the parameter list to a blank outside template brackets.
  size_t begin = 0;
  int angle = 0;
  for (size_t i = open; i-- > 0;) {
    const char c = sig[i];
    if (c == '>') ++angle;
    else if (c == '<') --angle;
    else if (c == ' ' && angle == 0) { begin = i + 1; break; }
    // "__attribute__((stdcall)) Name(...)": stop at the attribute's parenthesis too.
    else if (c == ')' && angle == 0) { begin = i + 1; break; }
  }
  std::string name = sig.substr(begin, open - begin);
  while (!name.empty() && (name[0] == '*' || name[0] == '&')) name.erase(0, 1);
  return name;
}

}  // namespace Utils

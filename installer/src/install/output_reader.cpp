#include "install/output_reader.h"

#include "install/status_protocol.h"
#include "base/system.h"
#include "base/text.h"

#include <algorithm>

namespace {
constexpr size_t kChunkBytes = 1024;
// Once the child has ended, what it left in the pipe is read at once; a program that
// inherited the write end and writes on must not keep the reading going: this many
// bytes at most.
constexpr size_t kDrainBytesMax = 1024 * 1024;
}  // namespace

int ReadStatusLines(ChildProcess& process, const unsigned& codePage,
                    const std::function<int(const std::wstring& line)>& parseLine,
                    const StatusReadOptions& options) {
  StatusLineAssembler assembler;
  int result = kParseNone;
  // True when the reading ends here.
  auto parse = [&](const std::string& line) {
    const int parsed = parseLine(Utils::CodePageToWide(line, codePage));
    if (parsed == kParseNone) return false;
    result = parsed;
    return options.stopAtTerminal;
  };
  char buffer[kChunkBytes];
  size_t drained = 0;
  for (;;) {
    // The end is seen before the pipe is looked at: every write of an ended child is
    // already in the pipe then, so nothing it wrote is left behind.
    const bool ended = !process.IsRunning();
    for (;;) {
      const size_t pending = process.PendingOutput();
      if (pending == 0) break;
      size_t n = 0;
      if (!process.ReadOutput(buffer, std::min(pending, kChunkBytes), n) || n == 0) break;
      for (const std::string& line : assembler.Feed(buffer, n))
        if (parse(line)) return result;
      if (!ended) break;
      drained += n;
      if (drained >= kDrainBytesMax) break;
    }
    if (ended) break;
    Utils::SleepMs(options.pauseMs);
  }
  std::string last;
  if (assembler.Finish(last)) parse(last);
  return result;
}

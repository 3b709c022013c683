// The native build runs no child processes: the runners' process paths are exercised
// under Wine. Creating one fails the way a failed CreatePipe does, so callers take
// their start-failure path.
#include "child_process.h"

#include "base/exception.h"

ChildProcess::ChildProcess() {
  throw Utils::Exception(L"child processes are started only in the Windows build");
}
ChildProcess::~ChildProcess() = default;
void ChildProcess::Run(const std::wstring&, const std::wstring&) { throw Utils::Exception(L"no child process"); }
void ChildProcess::Close() {}
bool ChildProcess::ReadOutput(char*, size_t, size_t& bytesRead) {
  bytesRead = 0;
  return false;
}
size_t ChildProcess::PendingOutput() { return 0; }
bool ChildProcess::IsRunning() { return false; }
bool ChildProcess::WaitForExit(unsigned long) { return true; }
bool ChildProcess::ExitCode(unsigned long&) { return false; }

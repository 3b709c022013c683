// ChildProcess: a hidden child process whose standard input, output and error are
// anonymous pipes. The parent reads the child's output from m_StdOut; once the child
// has ended (and every copy of the write end with it), a read fails. Its standard
// error is not read: writes there fail.
//
// The constructor creates the three pipes and Run() starts the child; both throw
// Utils::Exception on failure. Close() (also run by the destructor) closes every handle
// still open; it does not end the child.
#pragma once

#include <cstddef>
#include <string>

class ChildProcess {
 public:
  // Longest command line handed to the system, in characters.
  static constexpr size_t kMaxCommandLine = 1023;

  ChildProcess();
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The child inherits its three pipe ends and no other handle of this process, and
  // works in workingFolder (empty: the system folder, never this program's own).
  void Run(const std::wstring& commandLine, const std::wstring& workingFolder = std::wstring());
  void Close();

  // One read of the child's standard output; it blocks until the pipe holds a byte, so
  // read no more than PendingOutput reports to be sure it returns. False once the pipe
  // is broken (every writer gone) or on any other failure.
  bool ReadOutput(char* buffer, size_t capacity, size_t& bytesRead);
  // Bytes waiting in the output pipe right now (0 on failure); never blocks.
  size_t PendingOutput();
  // True while the child runs (its process handle is not signalled; an exit code that
  // happens to equal STILL_ACTIVE does not keep it running).
  bool IsRunning();
  // Waits at most timeoutMs for the child's end; true when it has ended (or there is no
  // child).
  bool WaitForExit(unsigned long timeoutMs);
  // The ended child's exit code; false while it runs or when the system cannot tell.
  bool ExitCode(unsigned long& code);

  struct Pipe {
    void* write = nullptr;
    void* read = nullptr;
  };
  struct ProcessInfo {
    void* process = nullptr;
    void* thread = nullptr;
    unsigned long processId = 0;
    unsigned long threadId = 0;
  };

  wchar_t m_CommandLine[kMaxCommandLine + 1] = {};
  Pipe m_StdErr;
  Pipe m_StdOut;
  Pipe m_StdIn;
  ProcessInfo m_ProcessInfo;
};

#include "child_process.h"

#include "base/exception.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

void CloseIfOpen(void*& handle) {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

std::wstring LastErrorText(const wchar_t* operation) {
  return std::wstring(operation) + L" failed, error " + std::to_wstring(GetLastError());
}

}  // namespace

ChildProcess::ChildProcess() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  for (Pipe* pipe : {&m_StdErr, &m_StdOut, &m_StdIn}) {
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) {
      const std::wstring message = LastErrorText(L"CreatePipe");
      Close();
      throw Utils::Exception(message);
    }
    pipe->read = read;
    pipe->write = write;
  }
}

ChildProcess::~ChildProcess() { Close(); }

void ChildProcess::Run(const std::wstring& commandLine, const std::wstring& workingFolder) {
  if (commandLine.size() > kMaxCommandLine)
    throw Utils::Exception(L"CreateProcess: command line longer than 1023 characters");
  wmemcpy(m_CommandLine, commandLine.c_str(), commandLine.size());
  m_CommandLine[commandLine.size()] = L'\0';

  // The parent's own ends must not leak into the child: a child holding the write end
  // of its input, or a copy of the read end of its output, never sees the pipe close.
  SetHandleInformation(m_StdOut.read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(m_StdErr.read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(m_StdIn.write, HANDLE_FLAG_INHERIT, 0);

  // Only the three ends go to the child: every other inheritable handle of this
  // process (the log file, a download's part files) stays here.
  HANDLE inherited[3] = {m_StdIn.read, m_StdOut.write, m_StdErr.write};
  SIZE_T listBytes = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
  std::vector<unsigned char> listBuffer(listBytes);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  if (listBytes == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &listBytes))
    throw Utils::Exception(LastErrorText(L"InitializeProcThreadAttributeList"));
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } guard{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                 nullptr))
    throw Utils::Exception(LastErrorText(L"UpdateProcThreadAttribute"));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = m_StdIn.read;
  startup.StartupInfo.hStdOutput = m_StdOut.write;
  startup.StartupInfo.hStdError = m_StdErr.write;
  startup.lpAttributeList = list;

  // A folder the child can be trusted to work in: the caller's, or the system folder,
  // never the folder this program was started from (often the user's downloads).
  std::wstring folder = workingFolder;
  if (folder.empty()) {
    wchar_t system[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH) folder.assign(system, n);
  }

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, m_CommandLine, nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &info))
    throw Utils::Exception(LastErrorText(L"CreateProcess"));
  m_ProcessInfo.process = info.hProcess;
  m_ProcessInfo.thread = info.hThread;
  m_ProcessInfo.processId = info.dwProcessId;
  m_ProcessInfo.threadId = info.dwThreadId;

  // Without closing the child's ends here, a read of the output would never fail after
  // the child has ended, because this process would still hold a writer.
  CloseIfOpen(m_StdOut.write);
  CloseIfOpen(m_StdErr.write);
  CloseIfOpen(m_StdIn.read);
  // Nothing reads the child's standard error: its writes there fail at once instead of
  // waiting, once the pipe is full, for a reader that never comes.
  CloseIfOpen(m_StdErr.read);
}

void ChildProcess::Close() {
  CloseIfOpen(m_ProcessInfo.thread);
  CloseIfOpen(m_ProcessInfo.process);
  for (Pipe* pipe : {&m_StdErr, &m_StdOut, &m_StdIn}) {
    CloseIfOpen(pipe->read);
    CloseIfOpen(pipe->write);
  }
}

bool ChildProcess::ReadOutput(char* buffer, size_t capacity, size_t& bytesRead) {
  DWORD n = 0;
  bytesRead = 0;
  if (!m_StdOut.read || !ReadFile(m_StdOut.read, buffer, static_cast<DWORD>(capacity), &n, nullptr))
    return false;
  bytesRead = n;
  return true;
}

size_t ChildProcess::PendingOutput() {
  DWORD available = 0;
  if (!m_StdOut.read || !PeekNamedPipe(m_StdOut.read, nullptr, 0, nullptr, &available, nullptr))
    return 0;
  return available;
}

bool ChildProcess::IsRunning() {
  return m_ProcessInfo.process && WaitForSingleObject(m_ProcessInfo.process, 0) == WAIT_TIMEOUT;
}

bool ChildProcess::WaitForExit(unsigned long timeoutMs) {
  return !m_ProcessInfo.process || WaitForSingleObject(m_ProcessInfo.process, timeoutMs) != WAIT_TIMEOUT;
}

bool ChildProcess::ExitCode(unsigned long& code) {
  DWORD value = 0;
  if (!m_ProcessInfo.process || IsRunning() || !GetExitCodeProcess(m_ProcessInfo.process, &value)) return false;
  code = value;
  return true;
}

// What the tests of installer.exe itself share: where the program under test is, a run
// of it, and its main window once it shows.
#pragma once

#include <windows.h>

#include <string>

#include "base/text.h"

namespace programtest {

// A path of this build (forward slashes, "Z:/...") as Windows writes it.
inline std::wstring Backslashed(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// The installer.exe of this build (ZV_INSTALLER_EXE, defined by the test's target).
inline std::wstring ProgramPath() { return Backslashed(Utils::Utf8ToWide(ZV_INSTALLER_EXE)); }

// The visible main window of the child (class "MainWnd"), or nullptr after waitMs.
inline HWND WaitForMainWindow(DWORD processId, DWORD waitMs) {
  for (DWORD waited = 0; waited < waitMs; waited += 50) {
    for (HWND wnd = FindWindowW(L"MainWnd", nullptr); wnd; wnd = FindWindowExW(nullptr, wnd, L"MainWnd", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(wnd, &owner);
      if (owner == processId && IsWindowVisible(wnd)) return wnd;
    }
    Sleep(50);
  }
  return nullptr;
}

// installer.exe (or another program) started with the given arguments; ended at the
// latest when the object goes.
struct Child {
  explicit Child(const std::wstring& arguments, const std::wstring& program = ProgramPath()) {
    std::wstring line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
  }
  ~Child() {
    if (!started) return;
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // The exit code, or STILL_ACTIVE when the program has not ended within waitMs.
  DWORD ExitCode(DWORD waitMs) {
    if (WaitForSingleObject(pi.hProcess, waitMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
  }
  bool started = false;
  PROCESS_INFORMATION pi = {};
};

}  // namespace programtest

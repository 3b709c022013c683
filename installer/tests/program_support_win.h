// What the tests of installer.exe itself share: where the program under test is, and
// its main window once it shows.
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

}  // namespace programtest

// Finding a test's own windows on a display that other test programs share: they show
// windows of the same classes, and a toolkit pointer kept on one of theirs means nothing
// in this process.
#pragma once

#include <windows.h>

// The first window of this class that this process made, or null.
inline HWND OwnWindow(const wchar_t* className) {
  for (HWND wnd = FindWindowW(className, nullptr); wnd; wnd = FindWindowExW(nullptr, wnd, className, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    if (owner == GetCurrentProcessId()) return wnd;
  }
  return nullptr;
}

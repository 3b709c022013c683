// The DPI of windows and monitors. The functions that give a window or monitor its own
// DPI came with Windows 8.1 and 10; they are looked up at run time, so that the program
// still starts on Windows 7, where every window has the system DPI.
#pragma once

#include <windows.h>

namespace zvui {

// The screen's DPI (GetDeviceCaps LOGPIXELSX), what every window has without
// per-monitor awareness.
int SystemDpi();
// The window's DPI (GetDpiForWindow on Windows 10 1607 and later), else the DPI of its
// monitor, else the system DPI.
int WindowDpi(HWND wnd);
// The monitor's effective DPI (GetDpiForMonitor of shcore.dll, Windows 8.1), else the
// system DPI.
int MonitorDpi(HMONITOR monitor);

// Makes the process aware of each monitor's DPI at run time, as the installer's manifest
// does (per-monitor v2, else per-monitor, else the system DPI), for programs without
// that manifest: the skin viewer and tests. False when the system refused every form
// (also when the process's awareness was already set).
bool EnablePerMonitorDpiAwareness();

}  // namespace zvui

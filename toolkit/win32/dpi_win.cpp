/*
 * Finds a DPI by going from the most specific source to the least: the window's own value, then
 * its monitor's, then the screen's, with 96 as the last resort, so the three queries return a
 * positive number. Two helpers fetch the newer system functions by name, and a null pointer sends
 * the query on to the next source. The awareness call stands apart and acts on the whole process.
 */
#include "toolkit/win32/dpi_win.h"

#include "base/system.h"

namespace zvui {

namespace {
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
// shcore's MONITOR_DPI_TYPE: MDT_EFFECTIVE_DPI = 0.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

GetDpiForWindowFn DpiForWindow() {
  // The static keeps a null result too, so the lookup runs once and callers must test the pointer.
  static const auto fn = reinterpret_cast<GetDpiForWindowFn>(Utils::SystemFunction(L"user32.dll", "GetDpiForWindow"));
  return fn;
}

GetDpiForMonitorFn DpiForMonitor() {
  static const auto fn =
      reinterpret_cast<GetDpiForMonitorFn>(Utils::SystemFunction(L"shcore.dll", "GetDpiForMonitor"));
  return fn;
}
}  // namespace

bool EnablePerMonitorDpiAwareness() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  using SetAwarenessFn = HRESULT(WINAPI*)(int);
  using SetAwareFn = BOOL(WINAPI*)();
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 is (HANDLE)-4; PROCESS_PER_MONITOR_DPI_AWARE is 2.
  if (auto fn = reinterpret_cast<SetContextFn>(Utils::SystemFunction(L"user32.dll", "SetProcessDpiAwarenessContext")))
    if (fn(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) return true;
  if (auto fn = reinterpret_cast<SetAwarenessFn>(Utils::SystemFunction(L"shcore.dll", "SetProcessDpiAwareness")))
    if (SUCCEEDED(fn(2))) return true;
  if (auto fn = reinterpret_cast<SetAwareFn>(Utils::SystemFunction(L"user32.dll", "SetProcessDPIAware")))
    return fn() != FALSE;
  return false;
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

int WindowDpi(HWND wnd) {
  if (wnd) {
    if (auto fn = DpiForWindow()) {
      const UINT dpi = fn(wnd);
      if (dpi > 0) return static_cast<int>(dpi);
    }
    // Also reached when the call gave 0, as it does for an invalid window handle.
    return MonitorDpi(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST));
  }
  return SystemDpi();
}

int MonitorDpi(HMONITOR monitor) {
  if (monitor) {
    if (auto fn = DpiForMonitor()) {
      UINT x = 0, y = 0;
      // The effective DPI is the same on both axes, so x alone is enough.
      if (SUCCEEDED(fn(monitor, 0, &x, &y)) && x > 0) return static_cast<int>(x);
    }
  }
  return SystemDpi();
}

}  // namespace zvui

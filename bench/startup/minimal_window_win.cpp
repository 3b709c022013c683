// The start-up baseline: the least a Win32 program does to show a painted window of
// the installer's size, centred on the work area as the installer's is, and wait.
#include <windows.h>

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint also validates the update region; without it Windows would keep sending
      // WM_PAINT.
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      HBRUSH brush = CreateSolidBrush(RGB(0x21, 0x96, 0xF3));
      FillRect(dc, &client, brush);
      // The brush is made anew for each paint, so it must be freed here or repaints would leak GDI
      // objects.
      DeleteObject(brush);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      // Makes GetMessageW return 0, which ends the loop in wWinMain.
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  windowClass.lpszClassName = L"ZelvanMinimalWindow";
  if (!RegisterClassW(&windowClass)) return 1;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = 600, height = 400;
  // WS_VISIBLE shows the window without a ShowWindow call, and WS_POPUP leaves no frame around the
  // painted area. On a work area of 1920 by 1040 at the origin it lands at (660, 320).
  HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"minimal window", WS_POPUP | WS_VISIBLE,
                                work.left + (work.right - work.left - width) / 2,
                                work.top + (work.bottom - work.top - height) / 2, width, height, nullptr, nullptr,
                                instance, nullptr);
  if (!window) return 1;
  MSG message;
  // Testing for more than 0 also ends the loop on the error result -1.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

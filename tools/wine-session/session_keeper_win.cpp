// Keeps the test Wine session's desktop open from the start of a test run to its end.
//
// Wine starts the desktop's process (explorer.exe /desktop) from the first program that
// needs a desktop, and that process inherits the program's Unix standard error. Started
// by a test, it holds the test's output pipe open for as long as any window-using
// program keeps the desktop alive, and ctest, waiting for the pipe to close, sees a test
// that passed and then never ends. Started by this program, whose output is /dev/null,
// the desktop comes up with nothing of a test's, and it stays up while this runs, so no
// test starts it again.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // One keeper per session: a second one has nothing to do.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\ZvWineSessionKeeper");
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
  // Joining the desktop starts its process now, from here.
  GetDesktopWindow();
  // Until the session ends (wineserver -k ends every process of it).
  Sleep(INFINITE);
  return 0;
}

/* Imports a function of Windows 8 at load time (GetSystemTimePreciseAsFileTime) and
   delay-loads one (WinHttpCreateProxyResolver) from DLLs that Windows 7 has: both must
   be reported by the import check. Built, never run. */
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0602
#include <windows.h>
#include <winhttp.h>
#include <stdio.h>

int main(void) {
  FILETIME now;
  HINTERNET resolver = NULL;
  GetSystemTimePreciseAsFileTime(&now);
  printf("%lu %lu\n", now.dwLowDateTime, WinHttpCreateProxyResolver(NULL, &resolver));
  return 0;
}

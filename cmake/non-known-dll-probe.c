/* Imports version.dll at load time (on Windows 7 but not a KnownDLL) and delay-loads
   zlib1.dll (not on Windows at all): both must be reported by the elevated programs'
   import check. */
#include <windows.h>
#include <stdio.h>
#include <zlib.h>

int main(void) {
  DWORD handle = 0;
  printf("%lu %s\n", GetFileVersionInfoSizeW(L"kernel32.dll", &handle), zlibVersion());
  return 0;
}

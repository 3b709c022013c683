// Where the delay-loaded DLLs of installer.exe come from (installer/CMakeLists.txt names
// them): the system folder only. The delay-load helper of mingw-w64 would otherwise call
// LoadLibraryA with the bare name, which searches the program's folder first unless the
// loader hardening has already run; this hook answers before that search, so a call that
// comes earlier (a static constructor) is just as safe.
#include "base/system.h"

#include <windows.h>
#include <delayimp.h>

namespace {

FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  wchar_t name[MAX_PATH];
  size_t at = 0;
  for (const char* c = info->szDll; *c; ++c) {
    // The names are the ASCII ones of the program's own import records.
    if (at + 1 >= MAX_PATH || static_cast<unsigned char>(*c) >= 0x80) return nullptr;
    name[at++] = static_cast<wchar_t>(*c);
  }
  name[at] = L'\0';
  HMODULE module = static_cast<HMODULE>(Utils::LoadSystemLibrary(name));
  if (!module) {
    // Not looked for elsewhere: on a null answer the helper loads by bare name, which
    // searches the program's folder. Its own failure instead, the exception it raises
    // for a DLL it cannot load.
    info->dwLastError = GetLastError();
    ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
  }
  return reinterpret_cast<FARPROC>(module);
}

}  // namespace

// Read by the delay-load helper at each first call (C linkage from <delayimp.h>); set in
// the image itself, so from the program's start, before any constructor.
PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemFolder;

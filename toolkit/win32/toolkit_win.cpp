/*
 * Keeps the process-wide instance handle, with the executable's own module as the fallback while
 * none is set, and copies resource bytes out of modules.
 */
#include "toolkit/win32/toolkit_win.h"

namespace zvui {

namespace {
HINSTANCE g_Instance = nullptr;
}

void SetInstance(HINSTANCE instance) { g_Instance = instance; }

HINSTANCE GetInstance() { return g_Instance ? g_Instance : GetModuleHandleW(nullptr); }

std::string LoadModuleResource(HINSTANCE module, const wchar_t* type, int id) {
  HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!res) return std::string();
  HGLOBAL handle = LoadResource(module, res);
  const DWORD size = SizeofResource(module, res);
  const void* data = handle ? LockResource(handle) : nullptr;
  if (!data || size == 0) return std::string();
  // The explicit size keeps zero bytes inside the resource, which has no terminator.
  return std::string(static_cast<const char*>(data), size);
}

}  // namespace zvui

// Process set-up of the Win32 host, called once at start-up in this order:
// SetInstance, SetArchiveType (zvui::kArchiveType7z), WindowShadow::Initialize.
#pragma once

#include <windows.h>

#include <string>

namespace zvui {

void SetInstance(HINSTANCE instance);
HINSTANCE GetInstance();

// Reads a module resource (named type, numeric id); empty when missing.
std::string LoadModuleResource(HINSTANCE module, const wchar_t* type, int id);

// Starts unpacking the skin archive of the module's resource "ZIPRES" id on a worker
// thread, so that it is ready, or nearly, when the first window of that skin is made;
// that window waits for it. Returns once the worker runs. Optional, once per id; it loads
// no DLL. Without it the first window unpacks the archive itself.
void PrepareResourceArchive(HINSTANCE module, int id);

}  // namespace zvui

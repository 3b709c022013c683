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

}  // namespace zvui

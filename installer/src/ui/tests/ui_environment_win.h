// The toolkit set-up that every window test program needs once before its first test,
// as the installer's entry point does it: this module's resources, the 7z skin archive,
// the drop shadow's window class. Included by one source file per test program.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "toolkit/core/resources.h"
#include "toolkit/win32/toolkit_win.h"
#include "toolkit/win32/window_shadow.h"

namespace zvtest {

class UiEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    zvui::SetInstance(instance);
    zvui::SetArchiveType(zvui::kArchiveType7z);
    zvui::WindowShadow::Initialize(instance);
  }
};

inline const testing::Environment* const kUiEnvironment = testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace zvtest

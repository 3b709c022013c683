// The product the sample package installs opens its window under its display name.
#include "event_recorder.h"
#include "install/installer.h"
#include "sample_package.h"

#include <gtest/gtest.h>

namespace {

// Installs the sample package with CInstaller, takes the program's path from the 3001 event and
// starts that program to see its window. The inner scope must close before the events are read,
// since the installer's destructor waits for its worker.
TEST(SampleProduct, InstalledProgramOpensItsWindow) {
  zvtest::TempDir root(L"zv-product");
  const std::wstring package = root.path() + L"\\__Package_VARAruzaz.exe";
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-package.exe"), package));
  const std::wstring dir = root.path() + L"\\产品 目录\\DIDUDOvevav";
  zvtest::EventRecorder events;
  {
    CInstaller installer(events.Callback(), L"\"" + package + L"\"", dir, true, true, true);
    installer.Start();
  }
  std::wstring exe;
  for (const zvtest::Event& e : events.Events())
    if (e.code == 3001) exe = e.text;
  ASSERT_TRUE(Utils::FileExists(exe)) << Utils::WideToUtf8(exe);

  STARTUPINFOW startup{sizeof(startup)};
  PROCESS_INFORMATION process{};
  // The quotes keep the blank in the folder name from splitting the path, and CreateProcessW needs
  // a buffer it may write to.
  std::wstring commandLine = L"\"" + exe + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  HWND window = nullptr;
  for (int i = 0; i < 600 && !window; ++i) {  // at most 30 s: a loaded machine starts GUI programs slowly
    window = FindWindowW(L"ZelvanSampleProduct", L"ZelvanPDF编辑器");
    if (!window) Sleep(50);
  }
  EXPECT_NE(window, nullptr);
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  // A program that has not ended 10 seconds after WM_CLOSE is ended by force.
  if (WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace

// DLLs planted beside installer.exe, named like the system DLLs it loads on first use and
// those that system DLLs load in turn: none of them may run. Wine is told to prefer a
// native DLL from the program's folder for each name (WINEDLLOVERRIDES=name=n,b), as
// Windows' loader does for any name that is not a KnownDLL; Wine reads that from the
// Unix environment at a process's start, so the test's registration sets it
// (installer/CMakeLists.txt) and the installer started from here inherits it. Every
// planted copy leaves a marker file beside itself when loaded (planted_marker_dll.c). A
// whole unattended install runs against the development server, then a window run
// paints its first page.
#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "base/text.h"
#include "collector/collector.h"
#include "devserver/devserver.h"
#include "install/registry.h"
#include "program_support_win.h"
#include "test_support.h"

namespace {

using programtest::Backslashed;
using programtest::Child;
using programtest::ProgramPath;
using programtest::WaitForMainWindow;

// What installer.exe loads after its start (delay-loaded, installer/CMakeLists.txt), and
// what a system DLL loads for it: the window's theme (comctl32.dll's uxtheme.dll).
// version.dll is not among them: Wine's own user32.dll imports it, so Wine maps it with
// user32.dll before the program's first instruction, from the program's folder when one
// lies there; Windows' user32.dll does not import it.
const wchar_t* const kPlantedNames[] = {L"bcrypt",  L"crypt32", L"msimg32",  L"netapi32", L"secur32",
                                        L"urlmon",  L"winhttp", L"wintrust", L"wtsapi32", L"uxtheme"};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class PlantedDll : public ::testing::Test {
 protected:
  void SetUp() override {
    SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    ASSERT_TRUE(m_Server.AddPackageFile(Backslashed(Utils::Utf8ToWide(ZV_SAMPLE_PACKAGE_DIR)) + L"\\zv-package.exe",
                                        "zv-package.exe"));
    ASSERT_TRUE(m_Server.Start());
    ASSERT_TRUE(m_Collector.Start());
    m_Program = m_Dir.file(L"installer.exe");
    ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), m_Program.c_str(), FALSE));
    const std::wstring marker = Backslashed(Utils::Utf8ToWide(ZV_PLANTED_MARKER_DLL));
    std::wstring overrides;
    for (const wchar_t* name : kPlantedNames) {
      ASSERT_TRUE(CopyFileW(marker.c_str(), m_Dir.file(std::wstring(name) + L".dll").c_str(), FALSE));
      overrides += (overrides.empty() ? L"" : L",") + std::wstring(name);
    }
    // Without them Wine would take its own DLLs, and the test could not fail.
    overrides += L"=n,b";
    ASSERT_NE(Utils::GetEnv(L"WINEDLLOVERRIDES").find(overrides), std::wstring::npos)
        << "run through ctest, which sets WINEDLLOVERRIDES to include " << Utils::WideToUtf8(overrides);
    m_Dir.write(L"KorvelInstallerConfig.ini", "[Install]\r\nDownloadUrl=" + m_Server.RedirectUrl() +
                                                  "\r\nIsCheckNet=false\r\nAnalyticsUrl=" + m_Collector.PostUrl() + "\r\n");
  }
  void TearDown() override { SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey); }

  // The planted names whose copy was loaded.
  std::vector<std::string> Ran() const {
    std::vector<std::string> ran;
    for (const wchar_t* name : kPlantedNames)
      if (Exists(m_Dir.file(std::wstring(name) + L".dll.ran"))) ran.push_back(Utils::WideToUtf8(name));
    return ran;
  }

  devserver::Server m_Server;
  collector::LoopbackCollector m_Collector;
  zvtest::TempDir m_Dir{L"zv-planted"};
  std::wstring m_Program;
};

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : ", ") + name;
  return all;
}

TEST_F(PlantedDll, NoneRunsInAWholeInstallOrAWindowRun) {
  {
    const std::wstring folder = m_Dir.path() + L"\\target\\DIDUDOvevav";
    Child install(L"-silent \"-log=" + m_Dir.file(L"silent.log") + L"\" \"-instdir=" + folder +
                  L"\" -dsc=false",
                  m_Program);
    ASSERT_TRUE(install.started);
    EXPECT_EQ(install.ExitCode(120000), 0u);
    // The signature check, the download and the console user's lookup all ran.
    EXPECT_TRUE(Exists(folder + L"\\ZelvanPDF.exe"));
    EXPECT_EQ(Joined(Ran()), "") << "planted DLLs loaded by the unattended install";
  }
  SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);  // no earlier installation to ask about
  {
    Child window(L"-isenableappsensors=false", m_Program);
    ASSERT_TRUE(window.started);
    HWND wnd = WaitForMainWindow(window.pi.dwProcessId, 20000);
    ASSERT_NE(wnd, nullptr) << "planted: " << Joined(Ran());
    // The first page painted, with its translucent images, after the entrance animation.
    Sleep(2000);
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(window.ExitCode(20000), 0u);
  }
  EXPECT_EQ(Joined(Ran()), "") << "planted DLLs loaded by the window run";
}

}  // namespace

// installer.exe itself: what its file carries (icon 145, the manifest asking for
// administrator rights, common controls 6 and per-monitor DPI awareness, the version, the skin "ZIPRES" 147 in
// language 2052, a 32-bit GUI image) and how its entry point starts and ends: a window
// that closes with exit code 0, -1 at once while another holds the instance lock, and
// the analytics reports of a run at the collector once it has ended.
#include <windows.h>
#include <shlwapi.h>

#include <string>

#include <gtest/gtest.h>

#include "app/instance_guard.h"
#include "base/text.h"
#include "collector/collector.h"
#include "install/registry.h"
#include "program_support_win.h"
#include "test_support.h"

namespace {

using programtest::Child;
using programtest::ProgramPath;
using programtest::WaitForMainWindow;

std::string ResourceBytes(HMODULE module, const wchar_t* type, const wchar_t* name, WORD language) {
  HRSRC found = FindResourceExW(module, type, name, language);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const char* data = static_cast<const char*>(LockResource(loaded));
  return data ? std::string(data, SizeofResource(module, found)) : std::string();
}

std::wstring VersionString(const std::vector<char>& info, const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring query = std::wstring(L"\\StringFileInfo\\080404B0\\") + key;
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || !value) return {};
  return static_cast<const wchar_t*>(value);
}

TEST(Program, FileCarriesItsResources) {
  const std::wstring path = ProgramPath();
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << Utils::WideToUtf8(path);
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(145), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */), nullptr);
  for (int size : {16, 32, 48, 256}) {
    HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(145), IMAGE_ICON, size, size, 0);
    EXPECT_NE(icon, nullptr) << size;
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
  const std::string manifest = ResourceBytes(module, MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1),
                                             MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  // The system's loader reads the DPI awareness from the manifest (its namespaces must be
  // exact): per-monitor v2, else per-monitor; "true/pm" for Windows 8.1 and 7.
  ACTCTXW context = {};
  context.cbSize = sizeof(context);
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = path.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE actctx = CreateActCtxW(&context);
  ASSERT_NE(actctx, INVALID_HANDLE_VALUE);
  auto setting = [actctx](const wchar_t* space, const wchar_t* name) {
    wchar_t value[64] = {};
    SIZE_T written = 0;
    return QueryActCtxSettingsW(0, actctx, space, name, value, 64, &written) ? std::wstring(value) : L"(none)";
  };
  EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  EXPECT_EQ(setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");
  ReleaseActCtx(actctx);
  const std::string skin =
      ResourceBytes(module, L"ZIPRES", MAKEINTRESOURCEW(147), MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
  EXPECT_EQ(skin.substr(0, 6), std::string("7z\xBC\xAF\x27\x1C", 6));
  FreeLibrary(module);

  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  EXPECT_EQ(VersionString(info, L"ProductName"), L"ZelvanPDF编辑器");
  EXPECT_EQ(VersionString(info, L"CompanyName"), L"KorvelSoft");
  EXPECT_EQ(VersionString(info, L"ProductVersion"), L"1.7.9");

  // A 32-bit Windows GUI image.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string head(4096, '\0');
  DWORD read = 0;
  ReadFile(file, &head[0], static_cast<DWORD>(head.size()), &read, nullptr);
  CloseHandle(file);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(head.data() + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

TEST(Program, RunsItsWindowAndEndsWithZeroOrMinusOneWhenAnotherRuns) {
  SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);  // no earlier installation to ask about
  {
    // Another installer holds the lock: this one ends at once, without a window.
    InstanceGuard other;
    other.TryAcquire();
    ASSERT_NE(other.m_Mutex, nullptr);
    Child second(L"-isenableappsensors=false");
    ASSERT_TRUE(second.started);
    EXPECT_EQ(second.ExitCode(20000), 0xFFFFFFFFu);
  }
  Child first(L"-isenableappsensors=false");
  ASSERT_TRUE(first.started);
  HWND wnd = WaitForMainWindow(first.pi.dwProcessId, 20000);
  ASSERT_NE(wnd, nullptr);
  wchar_t caption[64] = {};
  GetWindowTextW(wnd, caption, 64);
  EXPECT_STREQ(caption, L"ZelvanPDF编辑器");
  RECT rc{};
  GetWindowRect(wnd, &rc);
  EXPECT_EQ(rc.right - rc.left, 600);
  EXPECT_EQ(rc.bottom - rc.top, 400);
  PostMessageW(wnd, WM_CLOSE, 0, 0);  // the system's close on page 0 asks nothing
  EXPECT_EQ(first.ExitCode(20000), 0u);
}

// The tracker starts after the command line and stops at exit: a report made on a
// message from another process reaches the collector that the settings file beside the
// program names, sent by the final flush at exit.
TEST(Program, ReportsReachTheCollectorByExit) {
  SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
  collector::LoopbackCollector service;
  ASSERT_TRUE(service.Start());
  zvtest::TempDir dir(L"zv-program");
  const std::wstring program = dir.file(L"installer.exe");
  ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), program.c_str(), FALSE));
  // The file switches analytics off; the command line, applied before the start, on.
  dir.write(L"KorvelInstallerConfig.ini",
            "[Install]\r\nIsEnableAppSensors=false\r\nAnalyticsUrl=" + service.PostUrl() + "\r\n");

  Child child(L"-isenableappsensors=true", program);
  ASSERT_TRUE(child.started);
  HWND wnd = WaitForMainWindow(child.pi.dwProcessId, 20000);
  ASSERT_NE(wnd, nullptr);
  PostMessageW(wnd, WM_USER + 200, 0, 0);  // the downloader started: reported once
  PostMessageW(wnd, WM_USER + 200, 0, 0);
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  ASSERT_EQ(child.ExitCode(30000), 0u);

  size_t started = 0;
  for (const collector::StoredRecord& record : service.collector().Store().All())
    if (record.json.find(u8"\"下载器启动\"") != std::string::npos) ++started;
  EXPECT_EQ(started, 1u) << service.collector().Store().Count() << " records";
  service.Stop();
}

}  // namespace

// The installer's entry point: harden the loader, install the crash filter, start
// libcurl, keep to one instance, apply the command line, open the log file, start
// analytics, prepare the window toolkit, run the main window modally (or, with -silent,
// the job without a window), and shut down.
#include <windows.h>

#include <curl/curl.h>

#include <memory>
#include <string>

#include "app/exit_codes.h"
#include "app/instance_guard.h"
#include "app/run_log.h"
#include "app/run_options.h"
#include "app/silent_run.h"
#include "app/settings.h"
#include "base/cmdline.h"
#include "base/system.h"
#include "report/report.h"
#include "toolkit/archive/resource_archive.h"
#include "toolkit/core/resources.h"
#include "toolkit/win32/toolkit_win.h"
#include "toolkit/win32/window_shadow.h"
#include "ui/main_wnd.h"

namespace {

// Only the system folder for implicitly loaded DLLs, and the DLLs that a planted copy
// beside the installer (a downloads folder) could otherwise replace, loaded by full path
// before anything asks for them. The program's own delay-loaded DLLs come from the system
// folder anyway (delay_load_win.cpp); the list is for those that system DLLs load by
// name, on systems without SetDefaultDllDirectories and through loaders that skip it
// (Wine's delay-load of uxtheme.dll by comctl32.dll searches the program's folder).
void HardenDllSearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  SetDllDirectoryW(L"");
  for (const wchar_t* name : {L"version.dll", L"ws2_32.dll", L"sxs.dll", L"dwmapi.dll", L"msimg32.dll", L"d3d8.dll",
                              L"ieframe.dll", L"ws2help.dll", L"WindowsCodecs.dll", L"uxtheme.dll"})
    Utils::LoadSystemLibrary(name);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS*) {
  ReportTask(L"崩溃退出", 0.0f, L"", DefaultReportExtras());
  ReportCrash();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  HardenDllSearch();
  SetUnhandledExceptionFilter(CrashFilter);
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    Settings().m_CurlReady = false;
    ReportTask(L"libcurl初始化失败", 0.0f, L"", DefaultReportExtras());  // no tracker yet: dropped
  }

  InstanceGuard guard;
  guard.TryAcquire();
  if (!guard.m_Mutex) return -1;

  const std::wstring commandLine = Utils::GetProcessCommandLine();
  Settings().ParseCommandLine(commandLine);
  Settings().ApplyProxy();
  const RunOptions options = RunOptions::FromCommandLine(commandLine);
  OpenRunLog(options, commandLine);
  StartAnalytics();

  int exitCode = 0;
  std::unique_ptr<CMainWnd> window;
  if (options.silent) {
    exitCode = RunSilent(options);
  } else {
    zvui::SetInstance(instance);
    zvui::SetArchiveType(zvui::kArchiveType7z);
    zvui::WindowShadow::Initialize(instance);

    window = std::make_unique<CMainWnd>();
    if (window->Create(nullptr, kMainWindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0)) {
      window->CenterWindow();
      window->ShowModal();
    }
  }

  StopAnalytics();
  // The window object owns the installation job, whose workers may still use libcurl
  // (an uninstaller that reports success after the window closed starts a download):
  // they are stopped and joined before libcurl goes.
  window.reset();
  curl_global_cleanup();
  CloseRunLog(exitCode, options.silent ? ExitCodeName(exitCode) : L"the window was closed");
  guard.Release();
  return exitCode;
}

// The installer's entry point: harden the loader (while a worker unpacks the skin),
// install the crash filter, keep to one instance, apply the command line, open the log
// file, start analytics, prepare the window toolkit, create and paint the main window,
// start libcurl on a worker and run the window modally (or, with -silent, the job
// without a window, which starts libcurl itself), and shut down.
#include <windows.h>

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/exit_codes.h"
#include "app/curl_start.h"
#include "app/instance_guard.h"
#include "app/run_log.h"
#include "app/run_options.h"
#include "app/silent_run.h"
#include "app/settings.h"
#include "base/cmdline.h"
#include "base/log_file.h"
#include "base/system.h"
#include "report/report.h"
#include "toolkit/archive/resource_archive.h"
#include "toolkit/core/resources.h"
#include "toolkit/win32/skin_window.h"
#include "toolkit/win32/toolkit_win.h"
#include "toolkit/win32/window_shadow.h"
#include "ui/frame_params.h"
#include "ui/main_wnd.h"

namespace {

// Only the system folder for implicitly loaded DLLs, and the DLLs that a planted copy
// beside the installer (a downloads folder) could otherwise replace, loaded by full path
// before anything asks for them. The program's own delay-loaded DLLs come from the system
// folder anyway (delay_load_win.cpp); the list is for those that system DLLs load by
// name, on systems without SetDefaultDllDirectories and through loaders that skip it
// (Wine's delay-load of uxtheme.dll by comctl32.dll searches the program's folder).
// RestrictDllSearch is the first half, PreloadSystemDlls the second.
void RestrictDllSearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  SetDllDirectoryW(L"");
}

void PreloadSystemDlls() {
  for (const wchar_t* name : {L"version.dll", L"ws2_32.dll", L"sxs.dll", L"dwmapi.dll", L"msimg32.dll", L"d3d8.dll",
                              L"ieframe.dll", L"ws2help.dll", L"WindowsCodecs.dll", L"uxtheme.dll"})
    Utils::LoadSystemLibrary(name);
}

// The start-up's phases, for one line of the run's log: how long each took and when the
// first paint was done, counted from the process's creation.
class StartupClock {
 public:
  StartupClock() {
    QueryPerformanceFrequency(&m_Frequency);
    QueryPerformanceCounter(&m_Last);
    FILETIME creation, exit, kernel, user, now;
    GetSystemTimeAsFileTime(&now);
    if (GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
      m_SinceCreation = static_cast<double>(Ticks(now) - Ticks(creation)) / 10000.0;
    m_BeforeEntry = m_SinceCreation;
  }
  void Mark(const wchar_t* phase) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const double ms = static_cast<double>(now.QuadPart - m_Last.QuadPart) * 1000.0 / m_Frequency.QuadPart;
    m_Last = now;
    m_SinceCreation += ms;
    wchar_t part[64];
    std::swprintf(part, 64, L"%ls%ls %.1f ms", m_Phases.empty() ? L"" : L", ", phase, ms);
    m_Phases += part;
  }
  void Log() const {
    ZV_FILE_LOG(false, L"start-up: before the entry point %.1f ms, %ls; first paint done %.1f ms after the process's creation\r\n",
                m_BeforeEntry, m_Phases.c_str(), m_SinceCreation);
  }

 private:
  static long long Ticks(const FILETIME& t) {
    return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  }
  LARGE_INTEGER m_Frequency{}, m_Last{};
  double m_SinceCreation = 0.0, m_BeforeEntry = 0.0;
  std::wstring m_Phases;
};

LONG WINAPI CrashFilter(EXCEPTION_POINTERS*) {
  ReportTask(L"崩溃退出", 0.0f, L"", DefaultReportExtras());
  ReportCrash();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  StartupClock clock;
  RestrictDllSearch();
  // The skin's unpacking (60 ms and more) was the longest step before the first paint and
  // needs nothing that comes after this: it runs on a worker beside the preload list and
  // the rest of the start-up, and the main window waits for it when it loads its layout.
  // The worker loads no DLL. An unattended run shows no window and skips it; a second
  // instance, which ends at the lock, waits for it at its exit.
  const std::wstring commandLine = Utils::GetProcessCommandLine();
  const RunOptions options = RunOptions::FromCommandLine(commandLine);
  const FrameParams mainFrame = MakeFrameParams(kMainWindowLayout);
  if (!options.silent && mainFrame.m_ResourceType == zvui::kResourceZipResource)
    zvui::PrepareResourceArchive(instance, mainFrame.m_ResourceId);
  PreloadSystemDlls();
  clock.Mark(L"loader hardening");
  SetUnhandledExceptionFilter(CrashFilter);

  InstanceGuard guard;
  guard.TryAcquire();
  if (!guard.m_Mutex) return -1;
  clock.Mark(L"instance lock");

  Settings().ParseCommandLine(commandLine);
  Settings().ApplyProxy();
  OpenRunLog(options, commandLine);
  clock.Mark(L"command line and log");
  StartAnalytics();
  clock.Mark(L"analytics");

  int exitCode = 0;
  std::unique_ptr<CMainWnd> window;
  if (options.silent) {
    exitCode = RunSilent(options);
  } else {
    zvui::SetInstance(instance);
    zvui::SetArchiveType(zvui::kArchiveType7z);
    zvui::WindowShadow::Initialize(instance);

    window = std::make_unique<CMainWnd>();
    if (HWND created = window->Create(nullptr, kMainWindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0)) {
      window->CenterWindow();
      clock.Mark(L"toolkit and window");
      // The first page is painted before the queue's other messages are handled.
      UpdateWindow(created);
      clock.Mark(L"first paint");
      clock.Log();
      // libcurl is needed from the first transfer on, which begins with a click (or in
      // the cover-install dialog above, which starts it there): it starts now, on a
      // worker. Before the first paint it held the loader's lock, which the window's
      // creation needs, for 15 to 30 ms.
      StartCurlInBackground();
      window->ShowModal();
    }
  }

  FinishCurlStart();  // the unattended run and a window that never came started it only here, if at all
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

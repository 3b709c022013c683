// InstallSession: the installation job as the installer runs it, without its window.
// Both the main window and the unattended run (-silent) drive one: it reads the
// previous installation, checks an install request (the uninstaller copy running, the
// folder, its drive's room), hands the request to the one orchestrator and starts it,
// and does everything an event of the job asks beyond showing it: the analytics
// reports, the product's "set.ini", the package's facts, the registry record and the
// product's start. What an event leaves to be shown comes back as a JobTurn.
//
// Threads: the owner's thread (the UI thread) for everything; the orchestrator's
// events reach it through the callback given at construction, on the workers' threads,
// and the owner hands them back here on its own thread. Destruction stops the job's
// workers first. Windows build only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "download/downloader.h"
#include "report/report.h"

class CDownloadInstaller;

// The checks of a folder to install into, in the window's order.
enum class FolderCheck {
  kUsable,
  kNotFullPath,  // not "X:\..." or "\\server\...", or too long for the package's file
  kNotWritable,  // cannot be created or written
  kNoRoom,       // less than 1 GiB free on its drive
};

// What an event of the job leaves to its owner.
enum class JobTurn {
  kNone,
  kDownloadProgress,   // the event's value: the download's fraction
  kInstallProgress,    // the event's value: the package's fraction
  kDownloadFailed,     // the job ended
  kInstalled,          // the job ended well: call Finish
  kInstallFailed,      // the job ended: the package failed (its text, or none)
  kSignatureRefused,   // the job ended: the package's signature was refused
  kUninstallFailed,    // the job ended: the previous installation's uninstaller failed
  kPackageMessage,     // a message of the package for the user (the event's text)
};

class InstallSession {
 public:
  explicit InstallSession(DownloadCallback post);
  ~InstallSession();
  InstallSession(const InstallSession&) = delete;
  InstallSession& operator=(const InstallSession&) = delete;

  // The previous installation from the registry, and the default folder (which also
  // yields the account flags handed to the package).
  void ReadPreviousInstall();
  bool HasPreviousInstall() const { return !m_PrevInstallDir.empty(); }
  const std::wstring& PreviousInstallDir() const { return m_PrevInstallDir; }
  std::wstring DefaultFolder();

  // A process runs under the uninstaller copy's name: no request is taken.
  static bool UninstallerCopyRunning();
  // The folder's checks; a refused folder is left as it was.
  static FolderCheck CheckFolder(const std::wstring& folder);
  // Hands an accepted request to the orchestrator: the previous installation's
  // uninstaller runs first unless the chosen folder asks to be installed over.
  void Prepare(const std::wstring& folder, bool desktopShortcut, bool quickLaunch, const std::wstring& languageTag);
  // Starts the prepared job, unless one runs already; false then.
  bool Begin();
  bool JobRunning() const { return m_JobRunning; }

  // The event of the job, on the owner's thread.
  JobTurn OnEvent(int code, double value, const std::wstring& text);
  // After kInstalled: the registry record and the product's "set.ini".
  void Finish();
  // Opens the product's page and starts the product; beforeProduct runs in between
  // (the window lets its finish page paint).
  void LaunchProduct(HWND owner, const std::function<void()>& beforeProduct = {});
  // The downloader-start report, once per run (event 1001 or message 1224).
  void ReportDownloaderStart(bool takeAbLabel);

  ReportExtras Extras() const { return {{L"AB", m_AbLabel}}; }
  int StartupStyle() const { return m_StartupStyle; }
  unsigned TopShowDelay() const { return m_TopShowDelay; }
  unsigned CloseDelay() const { return m_CloseDelay; }
  bool DownloadTimed() const { return m_DownloadTimed; }
  uint32_t DownloadStartTick() const { return m_DownloadStartTick; }

  static uint32_t FindProcessByName(const std::wstring& exeName);

 private:
  float SecondsSinceDownloadStart() const;
  void LogEvent(int code, double value, const std::wstring& text);

  std::unique_ptr<CDownloadInstaller> m_Installer;
  std::wstring m_TargetPath;
  std::wstring m_ExePath;
  std::wstring m_UninstEp;
  std::wstring m_StartUrl;
  int m_StartupStyle = 0;
  unsigned m_TopShowDelay = 3000;
  unsigned m_CloseDelay = 0xFFFFFFFFu;
  std::wstring m_PrevInstallDir;
  std::wstring m_PrevUninstaller;
  bool m_ConsoleUserAdmin = false;
  bool m_TokenAdmin = false;
  uint32_t m_DownloadStartTick = 0;
  bool m_DownloadTimed = false;
  bool m_StartReported = false;
  std::wstring m_AbLabel = L"IN";
  // From the start of a job until its end event: a second acceptance (a queued request,
  // a late network answer) must not start the orchestrator again.
  bool m_JobRunning = false;
  // The whole percent of the last progress event the log file has seen.
  int m_LoggedProgress = -1;
};

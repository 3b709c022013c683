// CDownloadInstaller: one installation job from start to end. It runs the previous
// installation's uninstaller when there is one, then downloads the package with the
// downloader the settings choose, then runs the package, and forwards every event of
// the job to its owner's callback before reacting to it itself.
//
// - Init(), Start() and destruction run on the UI thread; Start() returns at once.
// - The callback runs on the thread that raised the event (a downloader worker, the
//   uninstall runner's "UnInstaller" or the package runner's "ABDEF") and must not
//   touch the user interface.
// - Init() and Start() are called only while no job runs. The downloader and the
//   package runner made by the first Start() are reused by later ones; the downloader
//   keeps the address and package path it was made with.
// - Destruction destroys the downloader, then the package runner, then the uninstall
//   runner; the runners wait for their workers. Windows build only.
#pragma once

#include "download/downloader.h"

#include <memory>
#include <string>

class CUninstaller;
class CInstaller;

constexpr const wchar_t* kPackageFileName = L"\\__Package_VARAruzaz.exe";
constexpr const wchar_t* kUninstallerCopyName = L"\\DIDUDOvevav_un_asa.exe";

class CDownloadInstaller {
 public:
  explicit CDownloadInstaller(DownloadCallback callback, const std::wstring& url = L"",
                              const std::wstring& uninstallerPath = L"", const std::wstring& installDir = L"",
                              bool desktopShortcut = true, bool quickLaunch = true, bool adminAct = true);
  ~CDownloadInstaller();
  CDownloadInstaller(const CDownloadInstaller&) = delete;
  CDownloadInstaller& operator=(const CDownloadInstaller&) = delete;

  void Init(const std::wstring& url, const std::wstring& uninstallerPath, const std::wstring& installDir,
            bool desktopShortcut, bool quickLaunch, bool adminAct, bool authorizationAct,
            const std::wstring& instLang);
  void Start();

  void OnDownloadEvent(int code, double value, const wchar_t* text);
  void OnUninstallEvent(int code, double value, const wchar_t* text);
  void OnInstallEvent(int code, double value, const wchar_t* text);
  void DeletePackage();

  std::unique_ptr<CUninstaller> m_Uninstaller;
  std::unique_ptr<CDownloader> m_Downloader;
  std::unique_ptr<CInstaller> m_Installer;
  std::wstring m_Url;
  std::wstring m_UninstallerPath;
  std::wstring m_InstallDir;
  std::wstring m_PackagePath;
  std::wstring m_InstLang;
  bool m_DesktopShortcut;
  bool m_QuickLaunch;
  bool m_AdminAct;
  bool m_AuthorizationAct = false;
  DownloadCallback m_Callback;

  // The package file deleted last, so that the package of an earlier attempt in
  // another folder goes too.
  static std::wstring s_LastPackagePath;
};

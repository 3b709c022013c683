#include "download_installer.h"

#include "app/settings.h"
#include "download/downloader_factory.h"
#include "install/installer.h"
#include "install/locations.h"
#include "install/uninstaller.h"
#include "base/log.h"
#include "base/system.h"
#include "base/thread.h"

#include <windows.h>
#include <shlwapi.h>

// Shared by all jobs of the process, so a new job can remove what an earlier one left.
std::wstring CDownloadInstaller::s_LastPackagePath;

CDownloadInstaller::CDownloadInstaller(DownloadCallback callback, const std::wstring& url,
                                       const std::wstring& uninstallerPath, const std::wstring& installDir,
                                       bool desktopShortcut, bool quickLaunch, bool adminAct)
    : m_Url(url),
      m_UninstallerPath(uninstallerPath),
      m_InstallDir(installDir),
      m_DesktopShortcut(desktopShortcut),
      m_QuickLaunch(quickLaunch),
      m_AdminAct(adminAct),
      m_Callback(std::move(callback)) {}

CDownloadInstaller::~CDownloadInstaller() {
  // The downloader goes first: its worker may be inside OnDownloadEvent, which uses m_Installer,
  // and once it has ended no download event can start the package.
  m_Downloader.reset();
  // The reaction to the runner's last event reaches the runner through m_Installer and
  // may still run when the owner, told of that event, destroys the job: the pointer
  // stays set until the worker has ended.
  if (m_Installer && m_Installer->m_Thread) m_Installer->m_Thread->Join();
  m_Installer.reset();
  m_Uninstaller.reset();
}

void CDownloadInstaller::Init(const std::wstring& url, const std::wstring& uninstallerPath,
                              const std::wstring& installDir, bool desktopShortcut, bool quickLaunch,
                              bool adminAct, bool authorizationAct, const std::wstring& instLang) {
  m_Url = url;
  m_UninstallerPath = uninstallerPath;
  m_InstallDir = installDir;
  m_DesktopShortcut = desktopShortcut;
  m_QuickLaunch = quickLaunch;
  m_AdminAct = adminAct;
  m_AuthorizationAct = authorizationAct;
  m_InstLang = instLang;
}

void CDownloadInstaller::Start() {
  m_PackagePath = m_InstallDir + kPackageFileName;
  ZV_LOG(L"DL_TYPE=%d\r\n", Settings().m_DownloadType);

  if (!m_Downloader)
    m_Downloader = CreateDownloader(
        Settings().m_DownloadType,
        [this](int code, double value, const wchar_t* text) { OnDownloadEvent(code, value, text); }, m_Url,
        m_PackagePath);
  if (!m_Installer)
    m_Installer = std::make_unique<CInstaller>(
        [this](int code, double value, const wchar_t* text) { OnInstallEvent(code, value, text); },
        L"\"" + m_PackagePath + L"\"", m_InstallDir, m_DesktopShortcut, m_QuickLaunch, m_AdminAct);
  m_Installer->m_InstallDir = m_InstallDir;
  m_Installer->m_DesktopShortcut = m_DesktopShortcut;
  m_Installer->m_QuickLaunch = m_QuickLaunch;
  m_Installer->m_AdminAct = m_AdminAct;
  m_Installer->m_AuthorizationAct = m_AuthorizationAct;
  m_Installer->m_InstLang = m_InstLang;
  m_Installer->m_Stage = true;

  if (!m_UninstallerPath.empty() && PathFileExistsW(m_UninstallerPath.c_str())) {
    // A folder made now, that nothing planted earlier can be in; a copy that cannot be
    // made leaves no copy to run, and the runner reports it missing.
    const std::wstring folder = FreshUninstallerFolder();
    std::wstring copy = folder.empty() ? std::wstring() : folder + (kUninstallerCopyName + 1);
    if (!copy.empty() && !CopyFileW(m_UninstallerPath.c_str(), copy.c_str(), TRUE)) {
      ZV_LOG(L"uninstaller copy failed, error %lu\r\n", GetLastError());
      RemoveDirectoryW(folder.c_str());
      copy.clear();
    }
    m_Uninstaller.reset();
    m_Uninstaller = std::make_unique<CUninstaller>(
        [this](int code, double value, const wchar_t* text) { OnUninstallEvent(code, value, text); }, copy,
        Utils::PathFolder(m_UninstallerPath));
    m_Uninstaller->Start();
    return;
  }
  if (m_Downloader) {
    m_Downloader->Start();
  } else {
    // No downloader of that kind in this build: end the job visibly.
    OnDownloadEvent(DL_CODE_FAIL, 0.0, L"");
  }
}

void CDownloadInstaller::OnDownloadEvent(int code, double value, const wchar_t* text) {
  if (m_Callback) m_Callback(code, value, text);
  switch (code) {
    case DL_CODE_START:
      ZV_LOG(L"DL_CODE_START\r\n");
      // CWinDownloader sends this event before it calls the service, so the folder exists by the
      // time the package is written into it.
      CreateFolderTree(m_InstallDir);
      break;
    case DL_CODE_PROGRESS:
      ZV_LOG(L"DL_CODE_PROGRESS\r\n");
      break;
    case DL_CODE_SUCCESS:
      ZV_LOG(L"DOWNLOAD_SUCCESS\r\n");
      // m_Installer is set: Start() makes it before it starts the downloader.
      m_Installer->Start();
      ZV_LOG(L"DL_CODE_SUCCESS\r\n");
      break;
    case DL_CODE_FAIL:
      ZV_LOG(L"DL_CODE_FAIL\r\n");
      DeletePackage();
      break;
    case DL_CODE_RETRY:
      ZV_LOG(L"DL_CODE_RETRY\r\n");
      if (m_Downloader) m_Downloader->Start();
      break;
    default:
      break;
  }
}

void CDownloadInstaller::OnUninstallEvent(int code, double value, const wchar_t* text) {
  if (m_Callback) m_Callback(code, value, text);
  switch (code) {
    case UNIST_CODE_PROGRESS:
      ZV_LOG(L"UNIST_CODE_PROGRESS\r\n");
      break;
    case UNIST_CODE_SUCCESS:
      ZV_LOG(L"UNIST_CODE_SUCCESS\r\n");
      if (m_Downloader) m_Downloader->Start();
      break;
    // After a failure or an error no download starts; the callback above has already told the
    // owner.
    case UNIST_CODE_FAIL:
      ZV_LOG(L"UNIST_CODE_FAIL\r\n");
      break;
    case UNIST_CODE_ERROR:
      ZV_LOG(L"UNIST_CODE_ERROR\r\n");
      break;
    default:
      break;
  }
}

// The package prints its terminal status before it ends, and a running program's file
// cannot be deleted: the package file goes once the package has ended. The runner's
// worker waits for that end anyway, right after this handler.
void CDownloadInstaller::OnInstallEvent(int code, double value, const wchar_t* text) {
  if (m_Callback) m_Callback(code, value, text);
  switch (code) {
    case IST_CODE_START:
      ZV_LOG(L"IST_CODE_START\r\n");
      break;
    case INSTALL_SUCCESS:
      ZV_LOG(L"INSTALL_SUCCESS\r\n");
      m_Installer->WaitForPackageExit();
      DeletePackage();
      break;
    // Both "State=Fail" and "Error=" lines arrive here. If the package prints both, the second
    // pass just finds the file already gone.
    case IST_CODE_FAIL:
      ZV_LOG(L"IST_CODE_FAIL\r\n");
      m_Installer->WaitForPackageExit();
      DeletePackage();
      break;
    default:
      break;
  }
}

void CDownloadInstaller::DeletePackage() {
  DeleteFileW(m_PackagePath.c_str());
  // The runner's copy in its own folder, and that folder, made for this run only.
  if (m_Installer && !m_Installer->m_StagedPackage.empty()) {
    DeleteFileW(m_Installer->m_StagedPackage.c_str());
    RemoveDirectoryW(Utils::PathFolder(m_Installer->m_StagedPackage).c_str());
    m_Installer->m_StagedPackage.clear();
  }
  if (!s_LastPackagePath.empty()) DeleteFileW(s_LastPackagePath.c_str());
  s_LastPackagePath = m_PackagePath;
}

/*
 * Carries one installation from the registry's answer to the running product, mostly by keeping
 * values between calls. The calls build on each other: ReadPreviousInstall feeds DefaultFolder,
 * which fills the account flags that Prepare hands on, and Begin starts what Prepare set up.
 * OnEvent then turns the job's codes into reports and stored values, and Finish and LaunchProduct
 * use what the package said last. One flag, raised in Begin and lowered by the end events, keeps
 * two jobs from overlapping.
 */
#include "app/install_session.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <cmath>

#include "app/curl_start.h"
#include "app/settings.h"
#include "base/log.h"
#include "base/log_file.h"
#include "base/system.h"
#include "base/user_shell.h"
#include "download/failure_report.h"
#include "install/app_settings.h"
#include "install/download_installer.h"
#include "install/install_folder.h"
#include "install/installer.h"
#include "install/locations.h"
#include "install/registry.h"
#include "install/status_protocol.h"
#include "ui/main_wnd_rules.h"

namespace {

std::wstring UninstallerCopyName() {
  std::wstring name = kUninstallerCopyName;
  // The process list holds bare file names, so a leading backslash in the constant would keep the
  // name from ever matching.
  if (!name.empty() && name[0] == L'\\') name.erase(0, 1);
  return name;
}

bool IsProgress(int code) { return code == DL_CODE_PROGRESS || code == IST_CODE_PROGRESS || code == UNIST_CODE_PROGRESS; }

}  // namespace

InstallSession::InstallSession(DownloadCallback post)
    : m_Installer(std::make_unique<CDownloadInstaller>(std::move(post))),
      m_StartUrl(ServicePageAddress(Settings().m_DownloadUrl, L"help")) {}

// The orchestrator's workers report through the owner's callback until they have ended.
InstallSession::~InstallSession() { m_Installer.reset(); }

void InstallSession::ReadPreviousInstall() {
  // The leading :: picks the free function; without it the method would call itself.
  const PreviousInstall previous = ::ReadPreviousInstall();
  m_PrevInstallDir = previous.folder;
  m_PrevUninstaller = previous.uninstaller;
}

std::wstring InstallSession::DefaultFolder() {
  // The two flags are filled in by this call. Prepare passes them to the package, so until this
  // has run they go out as false.
  return DefaultInstallDir(m_PrevInstallDir, m_PrevUninstaller, m_ConsoleUserAdmin, m_TokenAdmin);
}

bool InstallSession::UninstallerCopyRunning() { return FindProcessByName(UninstallerCopyName()) != 0; }

FolderCheck InstallSession::CheckFolder(const std::wstring& folder) {
  // A folder that cannot take the package (too long, not creatable, not writable) is an
  // invalid path; one on a drive with less than 1 GiB free has no room. Either way the
  // disk is left as it was.
  if (!IsFullFolderPath(folder) || !InstallFolderFits(folder)) return FolderCheck::kNotFullPath;
  switch (CheckInstallFolder(folder)) {
    case InstallFolderVerdict::kUsable: return FolderCheck::kUsable;
    case InstallFolderVerdict::kNoRoom: return FolderCheck::kNoRoom;
    // The path's form and length passed above, so an invalid path at this point is reported as a
    // folder that cannot be created or written.
    case InstallFolderVerdict::kInvalidPath: break;
  }
  return FolderCheck::kNotWritable;
}

void InstallSession::Prepare(const std::wstring& folder, bool desktopShortcut, bool quickLaunch,
                             const std::wstring& languageTag) {
  m_TargetPath = folder;
  // An empty path means no uninstaller runs first, as on a machine with no previous installation.
  const std::wstring uninstaller = SkipUninstall(folder, m_PrevInstallDir) ? std::wstring() : m_PrevUninstaller;
  ZV_FILE_LOG(false, L"install into \"%ls\", desktop shortcut %d, quick launch %d, language \"%ls\", uninstaller \"%ls\"\r\n",
              folder.c_str(), desktopShortcut ? 1 : 0, quickLaunch ? 1 : 0, languageTag.c_str(), uninstaller.c_str());
  m_Installer->Init(Settings().m_DownloadUrl, uninstaller, folder, desktopShortcut, quickLaunch, m_ConsoleUserAdmin,
                    m_TokenAdmin, languageTag);
}

bool InstallSession::Begin() {
  if (m_JobRunning) return false;
  m_JobRunning = true;
  // A failed libcurl start does not stop the job here: Begin still returns true, and the failure
  // shows in m_CurlReady.
  FinishCurlStart();
  ReportView(Extras());
  m_Installer->Start();
  return true;
}

void InstallSession::ReportDownloaderStart(bool takeAbLabel) {
  if (m_StartReported) return;
  m_StartReported = true;
  // Taken before the report, so this report and the later ones carry the label. The first call
  // decides: a later one returns above, whatever it passes.
  if (takeAbLabel) m_AbLabel = Settings().m_AbLabel;
  ReportTask(L"下载器启动", 0.0f, L"", Extras());
}

float InstallSession::SecondsSinceDownloadStart() const {
  // A job that ends before any download began reports 0 seconds. Otherwise ticks of 5000 at the
  // start and 7500 now give 2.5.
  if (!m_DownloadTimed) return 0.0f;
  return static_cast<float>(Utils::TickCount() - m_DownloadStartTick) / 1000.0f;
}

// The 1e6 limit keeps the value times 100 within an int, since converting a larger number or a NaN
// is undefined.
void InstallSession::LogEvent(int code, double value, const std::wstring& text) {
  // Progress comes many times a second: the file gets a line when the whole percent moves.
  if (IsProgress(code)) {
    // A value the package printed as "nan" or far out of range logs as -1.
    const int percent = std::isfinite(value) && std::fabs(value) < 1e6 ? static_cast<int>(value * 100.0) : -1;
    // 0.501 and 0.509 both come to 50, so the second writes nothing. The three kinds of progress
    // share this one memory.
    if (percent == m_LoggedProgress) return;
    m_LoggedProgress = percent;
  }
  ZV_FILE_LOG(false, L"event %d value %g text \"%ls\"\r\n", code, value, text.c_str());
}

JobTurn InstallSession::OnEvent(int code, double value, const std::wstring& text) {
  LogEvent(code, value, text);
  switch (code) {
    case DL_CODE_START:
      ReportDownloaderStart(true);
      m_DownloadTimed = true;
      m_DownloadStartTick = Utils::TickCount();
      ReportTask(L"开始下载大包", 0.0f, L"", Extras());
      return JobTurn::kNone;
    case DL_CODE_PROGRESS:
      return JobTurn::kDownloadProgress;
    case DL_CODE_SUCCESS:
      ReportTask(L"大包下载完毕", SecondsSinceDownloadStart(), L"", Extras());
      return JobTurn::kNone;
    case DL_CODE_FAIL:
      // Each end event lowers the flag before returning, so the owner can call Begin again as soon
      // as it has the turn.
      m_JobRunning = false;
      ReportDownloadFailure(value, text, m_Installer->m_InstallDir + kPackageFileName, m_AbLabel);
      return JobTurn::kDownloadFailed;
    case DL_CODE_MESSAGE:
      ReportFailureMessage(value, text, true, m_AbLabel);
      return JobTurn::kNone;
    case IST_CODE_START:
      WriteInstalledAppSettings(m_TargetPath);
      return JobTurn::kNone;
    case IST_CODE_PROGRESS:
      return JobTurn::kInstallProgress;
    case INSTALL_SUCCESS:
      m_JobRunning = false;
      // The clock still runs from the start of the download, so this time covers the installation
      // as well.
      ReportTask(L"安装成功", SecondsSinceDownloadStart(), L"", Extras());
      return JobTurn::kInstalled;
    case IST_CODE_FAIL: {
      m_JobRunning = false;
      ReportFailureMessage(value, text, false, m_AbLabel);
      const CInstaller* runner = m_Installer->m_Installer.get();
      // A refused signature arrives under the same code as any other failure, so the runner is
      // asked which it was. With no runner, it counts as a plain failure.
      return runner && runner->SignatureRefused() ? JobTurn::kSignatureRefused : JobTurn::kInstallFailed;
    }
    case IST_CODE_INSTPATH:
      // The package may install elsewhere than asked; from here on its folder replaces the
      // requested one in the record and the settings.
      m_TargetPath = text;
      return JobTurn::kNone;
    case IST_CODE_EXEPATH:
      m_ExePath = text;
      return JobTurn::kNone;
    case IST_CODE_UNINSTEP:
      m_UninstEp = text;
      return JobTurn::kNone;
    case IST_CODE_STARTURL:
      // Replaces the help page address that the constructor derived from the download address.
      m_StartUrl = text;
      return JobTurn::kNone;
    case IST_CODE_STARTUPSTYLE:
      m_StartupStyle = StartupStyleFromValue(value);
      return JobTurn::kNone;
    case IST_CODE_TOPSHOWDETENTION:
      m_TopShowDelay = DelayFromValue(value);
      return JobTurn::kNone;
    case IST_CODE_FINISHCLOSEDETENTION:
      m_CloseDelay = DelayFromValue(value);
      return JobTurn::kNone;
    case IST_CODE_MESSAGE:
      return JobTurn::kPackageMessage;
    case UNIST_CODE_FAIL:
    case UNIST_CODE_ERROR:
      m_JobRunning = false;
      return JobTurn::kUninstallFailed;
    // Uninstall progress and success end here too: they are logged, and the job goes on with
    // nothing for the owner to show.
    default:
      return JobTurn::kNone;
  }
}

void InstallSession::Finish() {
  RecordInstall(m_TargetPath, m_UninstEp);
  // Written at the package's start already, and again now because the package may have named
  // another folder since.
  WriteInstalledAppSettings(m_TargetPath);
}

void InstallSession::LaunchProduct(HWND /*owner*/, const std::function<void()>& beforeProduct) {
  // The page and the product start with the user's rights, not the installer's.
  if (m_StartUrl.size() > 5) Utils::StartAsUser({m_StartUrl, L"", L"", SW_SHOWMAXIMIZED});
  // The page opens even when the product is absent, while beforeProduct runs only if there is a
  // program to start.
  if (!Utils::FileExists(m_ExePath)) return;
  if (beforeProduct) beforeProduct();
  ZV_FILE_LOG(false, L"starting \"%ls\"\r\n", m_ExePath.c_str());
  Utils::StartAsUser({m_ExePath, L"", L"", SW_SHOWNORMAL});
}

uint32_t InstallSession::FindProcessByName(const std::wstring& exeName) {
  // 0 stands for not found, and a failed snapshot gives it too. It cannot be mistaken for a match,
  // as Windows keeps that id for its idle process.
  if (exeName.empty()) return 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof(entry);
  uint32_t found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (exeName == entry.szExeFile) {
      found = entry.th32ProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return found;
}

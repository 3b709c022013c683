#include "app/silent_run.h"

#include <windows.h>
#include <objbase.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/exit_codes.h"
#include "app/install_session.h"
#include "app/language.h"
#include "app/settings.h"
#include "base/log.h"
#include "base/log_file.h"
#include "base/probes.h"

namespace {

struct Event {
  int code;
  double value;
  std::wstring text;
};

// The job's events from its workers to the main thread, in the order they were sent.
class EventQueue {
 public:
  void Push(int code, double value, const wchar_t* text) {
    {
      std::lock_guard<std::mutex> hold(m_Lock);
      m_Events.push_back({code, value, text ? text : L""});
    }
    m_Ready.notify_one();
  }
  Event Pop() {
    std::unique_lock<std::mutex> hold(m_Lock);
    m_Ready.wait(hold, [this] { return !m_Events.empty(); });
    Event event = std::move(m_Events.front());
    m_Events.pop_front();
    return event;
  }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Ready;
  std::deque<Event> m_Events;
};

class ScopedCom {
 public:
  ScopedCom() : m_Result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ScopedCom() {
    if (SUCCEEDED(m_Result)) CoUninitialize();
  }

 private:
  HRESULT m_Result;
};

int Refuse(int code, const wchar_t* why) {
  ZV_FILE_LOG(false, L"not installed: %ls\r\n", why);
  return code;
}

}  // namespace

int RunSilent(const RunOptions& options) {
  ScopedCom com;  // the network probe and the shell's start of the product
  EventQueue queue;
  // Declared after the queue: its destruction stops the workers that push into it.
  InstallSession session([&queue](int code, double value, const wchar_t* text) { queue.Push(code, value, text); });
  session.ReadPreviousInstall();
  // Also yields the account flags the package is told about.
  const std::wstring defaultFolder = session.DefaultFolder();
  std::wstring folder = options.installDir;
  if (folder.empty()) folder = session.HasPreviousInstall() ? session.PreviousInstallDir() : defaultFolder;

  if (InstallSession::UninstallerCopyRunning())
    return Refuse(kExitUninstallFailed, L"the previous installation's uninstaller is running");
  switch (InstallSession::CheckFolder(folder)) {
    case FolderCheck::kNotFullPath:
      return Refuse(kExitBadCommandLine, L"the folder is not a full path or is too long");
    case FolderCheck::kNotWritable:
      return Refuse(kExitNoRights, L"the folder cannot be created or written");
    case FolderCheck::kNoRoom:
      return Refuse(kExitDiskFull, L"less than 1 GiB free on the folder's drive");
    case FolderCheck::kUsable:
      break;
  }
  // The window passes a language only from its language list; here -language= is that.
  const std::wstring language = options.languageGiven ? LanguageTagFor(true, Settings().m_Language) : std::wstring();
  session.Prepare(folder, options.desktopShortcut, options.quickLaunch, language);
  if (Settings().m_IsCheckNet && Utils::NetworkVerdict(Utils::CheckNetwork()) != Utils::kNetVerdictOk)
    return Refuse(kExitDownloadFailed, L"the network check found no connection");
  session.Begin();

  for (;;) {
    const Event event = queue.Pop();
    switch (session.OnEvent(event.code, event.value, event.text)) {
      case JobTurn::kInstalled:
        session.Finish();
        if (options.launch) session.LaunchProduct(nullptr);
        return kExitSuccess;
      case JobTurn::kDownloadFailed:
        return kExitDownloadFailed;
      case JobTurn::kSignatureRefused:
        return kExitSignatureRefused;
      case JobTurn::kInstallFailed:
        return kExitPackageFailed;
      case JobTurn::kUninstallFailed:
        return kExitUninstallFailed;
      case JobTurn::kPackageMessage:
        ZV_FILE_LOG(false, L"message of the package: %ls\r\n", event.text.c_str());
        break;
      case JobTurn::kDownloadProgress:
      case JobTurn::kInstallProgress:
      case JobTurn::kNone:
        break;
    }
  }
}

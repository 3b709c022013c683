#include "uninstaller.h"

#include "install/child_process.h"
#include "install/installer.h"
#include "install/output_reader.h"
#include "install/locations.h"
#include "base/system.h"
#include "base/text.h"
#include "base/thread.h"

#include <exception>

namespace {
constexpr unsigned long kUninstallerExitWaitMs = 3000;
}

void CUninstaller::Start() {
  m_CommandLine = BuildUninstallCommandLine(m_CopyPath, IsAdminAccount(GetConsoleUserName()),
                                            IsTokenAdmin(), m_UninstallFolder);
  // The command line is complete before the thread resumes, because Work() reads it.
  m_Thread = std::make_unique<Utils::Thread>(this, L"UnInstaller",
                                             [](void* self) { static_cast<CUninstaller*>(self)->Work(); });
  m_Thread->Resume();
}

void CUninstaller::Work() {
  if (!Utils::FileExists(m_CopyPath)) {
    Send(UNIST_CODE_FAIL, 1.0, L"可执行卸载文件不存在");
    return;
  }
  Send(UNIST_CODE_PROGRESS, 0.0);

  // The copy runs only when it carries the publisher's signature: its path came from a
  // registry value or a folder that the user's own programs can write. The file is held
  // from before the check until the process has started.
  void* held = OpenHeldFile(m_CopyPath);
  if (!VerifyCodeSignature(held, m_CopyPath)) {
    CloseHeldFile(held);
    Send(UNIST_CODE_FAIL, kUninstallerRefused, L"卸载程序未通过签名验证");
    return;
  }

  if (m_Process) {
    m_Process->Close();
    m_Process.reset();
  }
  try {
    m_Process = std::make_unique<ChildProcess>();
    // Its own folder: the folder it removes must not be held as a working folder.
    m_Process->Run(m_CommandLine, Utils::PathFolder(m_CopyPath));
  } catch (const std::exception&) {
    CloseHeldFile(held);
    m_Process.reset();
    Send(UNIST_CODE_FAIL, 2.0);
    return;
  }
  CloseHeldFile(held);

  // The install that follows must not begin over a running uninstall: the reading goes
  // on to the uninstaller's end, output after a terminal status included.
  StatusReadOptions options;
  options.stopAtTerminal = false;
  const int parsed =
      ReadStatusLines(*m_Process, m_CodePage, [this](const std::wstring& line) { return Parse(line); }, options);
  // The reading ended with the uninstaller: this wait returns at once.
  m_Process->WaitForExit(kUninstallerExitWaitMs);
  m_Process->Close();
  m_Process.reset();
  if (parsed == kParseNone) Send(UNIST_CODE_SUCCESS, 1.0);
}

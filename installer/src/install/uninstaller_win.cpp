#include "uninstaller.h"

#include "install/child_process.h"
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

  if (m_Process) {
    m_Process->Close();
    m_Process.reset();
  }
  try {
    m_Process = std::make_unique<ChildProcess>();
    m_Process->Run(m_CommandLine);
  } catch (const std::exception&) {
    m_Process.reset();
    Send(UNIST_CODE_FAIL, 2.0);
    return;
  }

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

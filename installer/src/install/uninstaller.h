// CUninstaller: runs the copy of an earlier installation's uninstaller hidden and turns
// its status lines (a reduced form of the package protocol) into UNIST_CODE_* events.
//
// - Start() returns at once; the work runs on a worker thread "UnInstaller", which
//   sends every event. Each object is started once.
// - Every run sends at least one of UNIST_CODE_SUCCESS, UNIST_CODE_FAIL and
//   UNIST_CODE_ERROR; the worker reads until the uninstaller has ended, so output
//   after a terminal status still sends events. The output is read as whole lines
//   (ReadStatusLines), and a program the uninstaller started that keeps its output
//   does not hold the reading after the uninstaller's end.
// - The copy runs only when its signature and the publisher are accepted
//   (VerifyCodeSignature, through a handle held until it has started); otherwise the run
//   sends UNIST_CODE_FAIL with kUninstallerRefused.
// - The destructor waits for the worker without a time limit: the worker ends with the
//   uninstaller, as the installation that follows must not begin over a running one.
#pragma once

#include "download/downloader.h"
#include "install/status_protocol.h"

#include <memory>
#include <string>

namespace Utils {
class Thread;
}
class ChildProcess;

// The value of UNIST_CODE_FAIL when the copy's signature or publisher is refused: the
// uninstaller is then not run.
constexpr double kUninstallerRefused = 3.0;

class CUninstaller {
 public:
  CUninstaller(DownloadCallback callback, const std::wstring& copyPath,
               const std::wstring& uninstallFolder);
  ~CUninstaller();
  CUninstaller(const CUninstaller&) = delete;
  CUninstaller& operator=(const CUninstaller&) = delete;

  void Start();
  int Parse(const std::wstring& chunk);

  DownloadCallback m_Callback;
  std::wstring m_CommandLine;
  std::wstring m_CopyPath;
  std::wstring m_UninstallFolder;
  unsigned m_CodePage = 0;
  std::unique_ptr<Utils::Thread> m_Thread;
  std::unique_ptr<ChildProcess> m_Process;

 private:
  void Send(int code, double value, const std::wstring& text = std::wstring());
  void Work();
};

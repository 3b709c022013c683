// CInstaller: has the downloaded package's code signature verified, then runs it
// hidden with the fixed switches and turns its status lines into events
// (IST_CODE_* and the package facts 3000-3009, see status_protocol.h).
//
// - Start() returns at once; the work runs on a worker thread "ABDEF", which sends
//   every event. A run ends with exactly one INSTALL_SUCCESS or IST_CODE_FAIL: the
//   first terminal status ends the reading. A package that ends without one succeeded
//   only when its exit code says so (IsSuccessExitCode); otherwise IST_CODE_FAIL
//   kFailExitCode with ExitCodeFailureText.
// - After a terminal status the package is waited for kPackageExitWaitMs at most, then
//   let run on (not ended) and its handles closed; so the worker always ends.
// - Start() and the destructor wait for the previous worker without a time limit; it
//   ends as said above.
// - The owner may change the public settings between runs, never during one.
#pragma once

#include "app/build_config.h"
#include "download/downloader.h"
#include "install/status_protocol.h"

#include <atomic>
#include <memory>
#include <string>

namespace Utils {
class Thread;
}
class ChildProcess;

class CInstaller {
 public:
  CInstaller(DownloadCallback callback, const std::wstring& quotedPackage,
             const std::wstring& installDir, bool desktopShortcut, bool quickLaunch,
             bool adminAct);
  ~CInstaller();
  CInstaller(const CInstaller&) = delete;
  CInstaller& operator=(const CInstaller&) = delete;

  void Start();
  std::wstring BuildCommandLine() const;
  // Sends the events of one chunk of output; kParseNone, kParseSuccess or kParseFailure.
  int Parse(const std::wstring& chunk);
  // Stops reading the running package's output (if any) and waits for its end, at most
  // kPackageExitWaitMs, once per run. Run by the worker, and by the handlers of this
  // runner's terminal events, which run on it: a terminal status comes before the
  // package's end, and its file cannot be deleted while it runs.
  void WaitForPackageExit();
  static constexpr unsigned long kPackageExitWaitMs = 3000;
  // The last run ended because the package's signature (or its publisher) was refused;
  // both that and a package that cannot be started end with IST_CODE_FAIL 2.0.
  bool SignatureRefused() const { return m_SignatureRefused; }

  DownloadCallback m_Callback;
  std::wstring m_QuotedPackage;
  std::wstring m_InstallDir;
  std::wstring m_CommandLine;
  bool m_QuickLaunch;
  bool m_DesktopShortcut;
  unsigned m_CodePage = 0;
  std::unique_ptr<Utils::Thread> m_Thread;
  std::unique_ptr<ChildProcess> m_Process;
  bool m_AdminAct;
  bool m_AuthorizationAct = true;
  std::wstring m_InstLang;
  // Move the package into a fresh administrators-only folder (FreshPackageFolder) before
  // it is verified, and run it from there; m_StagedPackage is then where it lies, until
  // the owner deletes it (empty when nothing was moved).
  bool m_Stage = false;
  std::wstring m_StagedPackage;

 private:
  void Send(int code, double value, const std::wstring& text = std::wstring());
  std::atomic<bool> m_SignatureRefused{false};
  bool m_ExitAwaited = false;  // worker only
  void Work();
  // The end of a run after the reading: parsed is ReadStatusLines' result.
  void FinishRun(int parsed);
};

// The system's trust verification of a file's code signature (generic verification
// action, no user interface, revocation checked for the whole chain), then the
// publisher: the signer's certificate must carry the public key whose SHA-256 (lowercase
// hex) is publisherKeySha256. True when the file is signed, its signature accepted and
// the signer is the publisher; an empty pin accepts no signer.
//
// Revocation is best effort (TrustVerdictFor): a revoked certificate is refused, a
// status that cannot be learnt (no list or responder reachable) is not.
//
// The file is read through `file`, a handle from OpenHeldFile: what was verified is what
// the handle holds, and while it is open nobody can write, rename or delete the file.
bool VerifyCodeSignature(void* file, const std::wstring& path,
                         const std::string& publisherKeySha256 = BuildConfig::kPublisherKeySha256);
// The same for a file opened and closed here.
bool VerifyCodeSignature(const std::wstring& path,
                         const std::string& publisherKeySha256 = BuildConfig::kPublisherKeySha256);

// Opens a file to verify and then start it: for reading, shared with readers only, so
// that no other process can open it for writing or delete or rename it while the handle
// is open; a reparse point is opened as itself (and then fails verification). nullptr on
// failure. CloseHeldFile accepts nullptr.
void* OpenHeldFile(const std::wstring& path);
void CloseHeldFile(void* file);

// What a result of the system's trust verification (an HRESULT) means for running the
// file: accepted; its revocation status could not be learnt (accepted when the file
// passes the same verification without the revocation check); or refused.
enum class TrustVerdict { kAccepted, kRevocationUnknown, kRefused };
TrustVerdict TrustVerdictFor(long status);

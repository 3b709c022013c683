#include "installer.h"

#include "app/settings.h"
#include "install/child_process.h"
#include "base/log.h"
#include "base/thread.h"

using namespace StatusProtocol;

CInstaller::CInstaller(DownloadCallback callback, const std::wstring& quotedPackage,
                       const std::wstring& installDir, bool desktopShortcut, bool quickLaunch,
                       bool adminAct)
    : m_Callback(std::move(callback)),
      m_QuotedPackage(quotedPackage),
      m_InstallDir(installDir),
      m_QuickLaunch(quickLaunch),
      m_DesktopShortcut(desktopShortcut),
      m_AdminAct(adminAct) {}

// The worker ends on its own: its reading stops at the package's end or at a terminal
// status, and its waits for the package are bounded.
CInstaller::~CInstaller() {
  // The worker uses this object's fields and callback, so it has to end before they are destroyed.
  if (m_Thread) m_Thread->Join();
}

std::wstring CInstaller::BuildCommandLine() const {
  PackageCommand command;
  command.quotedPackage = m_StagedPackage.empty() ? m_QuotedPackage : L"\"" + m_StagedPackage + L"\"";
  command.adminAct = m_AdminAct;
  command.authorizationAct = m_AuthorizationAct;
  command.desktopShortcut = m_DesktopShortcut;
  command.quickLaunch = m_QuickLaunch;
  command.instLang = m_InstLang;
  command.instCmd = Settings().m_InstCmd;
  command.installDir = m_InstallDir;
  return BuildPackageCommandLine(command);
}

void CInstaller::Send(int code, double value, const std::wstring& text) {
  if (m_Callback) m_Callback(code, value, text.c_str());
}

namespace {
// Sets keyLength even when there is no match. A line shorter than the key is compared as it is and
// does not match.
bool StartsWith(const std::wstring& line, const wchar_t* key, size_t& keyLength) {
  keyLength = std::char_traits<wchar_t>::length(key);
  return line.compare(0, keyLength, key) == 0;
}
}  // namespace

int CInstaller::Parse(const std::wstring& chunk) {
  int result = kParseNone;
  for (const std::wstring& line : SplitLines(chunk)) {
    size_t n = 0;
    if (StartsWith(line, L"Progress=", n)) {
      Send(IST_CODE_PROGRESS, ReadDouble(line.substr(n)));
    } else if (StartsWith(line, L"InstPath=", n)) {
      Send(IST_CODE_INSTPATH, 0.0, TextValue(line, n));
    } else if (StartsWith(line, L"State=", n)) {
      const std::wstring state = Trim(TextValue(line, n));
      if (state == L"Success") {
        Send(INSTALL_SUCCESS, 0.0);
        result = kParseSuccess;
      } else if (state == L"Fail") {
        Send(IST_CODE_FAIL, kFailStateFail, L"安装包安装失败");
        result = kParseFailure;
      }
    } else if (StartsWith(line, L"InstallVersion=", n)) {
      // Read by the format only; no event.
    } else if (StartsWith(line, L"ExePath=", n)) {
      const std::wstring path = TextValue(line, n);
      ZV_LOG(L"ExePath: %ls", path.c_str());
      Send(IST_CODE_EXEPATH, 0.0, path);
    } else if (StartsWith(line, L"StartExe=", n)) {
      Send(IST_CODE_EXEPATH, 0.0, TextValue(line, n));
    } else if (StartsWith(line, L"UninstExePath=", n) || StartsWith(line, L"UninstExe=", n)) {
      Send(IST_CODE_UNINSTEXEPATH, 0.0, TextValue(line, n));
    } else if (StartsWith(line, L"UninstEp=", n)) {
      Send(IST_CODE_UNINSTEP, 0.0, TextValue(line, n));
    } else if (StartsWith(line, L"Error=", n)) {
      Send(IST_CODE_FAIL, kFailErrorLine, TextValue(line, n));
      result = kParseFailure;
    } else if (StartsWith(line, L"TopShowDetention=", n)) {
      Send(IST_CODE_TOPSHOWDETENTION, static_cast<double>(static_cast<unsigned>(ReadInt(line.substr(n)))));
    } else if (StartsWith(line, L"FinsihCloseDetention=", n)) {
      Send(IST_CODE_FINISHCLOSEDETENTION, static_cast<double>(static_cast<unsigned>(ReadInt(line.substr(n)))));
    } else if (StartsWith(line, L"StartUrl=", n)) {
      Send(IST_CODE_STARTURL, 0.0, TextValue(line, n));
    } else if (StartsWith(line, L"StartupStyle=", n)) {
      Send(IST_CODE_STARTUPSTYLE, StartupStyleValue(Trim(TextValue(line, n))));
    } else if (StartsWith(line, L"Encode=", n)) {
      m_CodePage = NextCodePage(m_CodePage, Trim(TextValue(line, n)));
    } else if (StartsWith(line, L"Message=", n)) {
      Send(IST_CODE_MESSAGE, 0.0, TextValue(line, n));
    }
  }
  return result;
}

TrustVerdict TrustVerdictFor(long status) {
  // The codes by value: this file does not see the system's headers.
  switch (static_cast<unsigned long>(status)) {
    case 0:
      return TrustVerdict::kAccepted;
    case 0x800B010EUL:  // CERT_E_REVOCATION_FAILURE: no list or responder answered
    case 0x80092013UL:  // CRYPT_E_REVOCATION_OFFLINE
    case 0x80092012UL:  // CRYPT_E_NO_REVOCATION_CHECK
      return TrustVerdict::kRevocationUnknown;
    default:  // CERT_E_REVOKED, CRYPT_E_REVOKED and every other failure
      return TrustVerdict::kRefused;
  }
}

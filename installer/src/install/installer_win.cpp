#include "installer.h"

#include "install/child_process.h"
#include "install/output_reader.h"
#include "base/text.h"
#include "base/thread.h"

#include <windows.h>
#include <bcrypt.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <exception>

namespace {

// The SHA-256 of a certificate's public key as DER SubjectPublicKeyInfo, lowercase hex;
// empty when it cannot be computed.
std::string PublicKeySha256(const CERT_CONTEXT* cert) {
  BYTE* encoded = nullptr;
  DWORD encodedSize = 0;
  if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &cert->pCertInfo->SubjectPublicKeyInfo,
                           CRYPT_ENCODE_ALLOC_FLAG, nullptr, &encoded, &encodedSize))
    return std::string();
  BYTE hash[32];
  DWORD hashSize = sizeof hash;
  const BOOL hashed = CryptHashCertificate2(BCRYPT_SHA256_ALGORITHM, 0, nullptr, encoded, encodedSize, hash, &hashSize);
  LocalFree(encoded);
  if (!hashed || hashSize != sizeof hash) return std::string();
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (BYTE b : hash) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// The certificate of the signature's signer, as the trust verification left it in its
// state; nullptr when there is none.
const CERT_CONTEXT* SignerCertificate(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  if (!provider) return nullptr;
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain) return nullptr;
  return signer->pasCertChain[0].pCert;
}

}  // namespace

bool VerifyCodeSignature(const std::wstring& path, const std::string& publisherKeySha256) {
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path.c_str();

  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // Any signer the machine trusts passes the system's check; only ours may run here.
  bool accepted = false;
  if (status == ERROR_SUCCESS && !publisherKeySha256.empty()) {
    if (const CERT_CONTEXT* signer = SignerCertificate(data.hWVTStateData))
      accepted = PublicKeySha256(signer) == publisherKeySha256;
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return accepted;
}

namespace {
std::wstring Unquoted(const std::wstring& path) {
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
    return path.substr(1, path.size() - 2);
  return path;
}
}  // namespace

void CInstaller::Start() {
  m_CommandLine = BuildCommandLine();
  if (m_Thread) {
    m_Thread->Join();
    m_Thread.reset();
  }
  m_Thread = std::make_unique<Utils::Thread>(this, L"ABDEF",
                                             [](void* self) { static_cast<CInstaller*>(self)->Work(); });
  m_Thread->Resume();
}

void CInstaller::WaitForPackageExit() {
  if (!m_Process || m_ExitAwaited) return;
  m_ExitAwaited = true;
  // Nothing more is read: the package's further writes must fail rather than wait for
  // room in a full pipe.
  if (m_Process->m_StdOut.read) {
    CloseHandle(m_Process->m_StdOut.read);
    m_Process->m_StdOut.read = nullptr;
  }
  // A package that runs on after its status (a launcher, or one that waits for the
  // product it started) is let be: the installer no longer needs it.
  m_Process->WaitForExit(kPackageExitWaitMs);
}

void CInstaller::Work() {
  // Every package starts out in the system code page; an "Encode=" of an earlier run
  // of this runner must not garble the next package's output.
  m_CodePage = 0;
  m_ExitAwaited = false;
  m_SignatureRefused = false;
  Send(IST_CODE_START, 0.0);
  Send(IST_CODE_PROGRESS, 0.0);

  // Downloaded code runs only when the system accepts its signature.
  if (!VerifyCodeSignature(Unquoted(m_QuotedPackage))) {
    m_SignatureRefused = true;
    Send(IST_CODE_FAIL, 2.0);
    return;
  }

  try {
    m_Process = std::make_unique<ChildProcess>();
    m_Process->Run(m_CommandLine);
  } catch (const std::exception&) {
    m_Process.reset();
    Send(IST_CODE_FAIL, 2.0);
    return;
  }

  FinishRun(ReadStatusLines(*m_Process, m_CodePage, [this](const std::wstring& line) { return Parse(line); }));
}

void CInstaller::FinishRun(int parsed) {
  if (parsed != kParseNone) {
    // The terminal event has been sent; its handler may have waited already.
    WaitForPackageExit();
    m_Process->Close();
    m_Process.reset();
    return;
  }
  // The package has ended without a terminal status: its exit code tells how.
  unsigned long code = 0;
  const bool known = m_Process->ExitCode(code);
  m_Process->Close();
  m_Process.reset();
  const uint32_t exitCode = known ? static_cast<uint32_t>(code) : 0xFFFFFFFFu;
  if (known && StatusProtocol::IsSuccessExitCode(exitCode))
    Send(INSTALL_SUCCESS, 1.0);
  else
    Send(IST_CODE_FAIL, kFailExitCode, StatusProtocol::ExitCodeFailureText(exitCode));
}

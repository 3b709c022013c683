#include "installer.h"

#include "install/child_process.h"
#include "install/locations.h"
#include "base/system.h"
#include "install/output_reader.h"
#include "base/text.h"
#include "base/thread.h"

#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>
#include <sddl.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <exception>

#ifdef ZV_RUNNER_TEST_HOOKS
void (*g_AfterPackageVerified)(const std::wstring& package) = nullptr;
#endif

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

namespace {

// One pass of the system's verification over the held file, then the pin. The status
// of WinVerifyTrust is returned; `publisherMatches` says whether the signer is ours.
LONG VerifyOnce(HANDLE file, const std::wstring& path, DWORD revocation, const std::string& pin,
                bool& publisherMatches) {
  publisherMatches = false;
  // The system reads the file through the handle from where it stands.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  WINTRUST_FILE_INFO info{};
  info.cbStruct = sizeof(info);
  info.pcwszFilePath = path.c_str();
  info.hFile = file;

  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = revocation;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // Any signer the machine trusts passes the system's check; only ours may run here.
  if (!pin.empty()) {
    if (const CERT_CONTEXT* signer = SignerCertificate(data.hWVTStateData))
      publisherMatches = PublicKeySha256(signer) == pin;
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

}  // namespace

void* OpenHeldFile(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // A link opened as itself is no program; refuse it here rather than verify its target.
  BY_HANDLE_FILE_INFORMATION about{};
  if (!GetFileInformationByHandle(file, &about) ||
      (about.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(file);
    return nullptr;
  }
  return file;
}

void CloseHeldFile(void* file) {
  if (file) CloseHandle(file);
}

bool VerifyCodeSignature(void* file, const std::wstring& path, const std::string& publisherKeySha256) {
  if (!file || publisherKeySha256.empty()) return false;
  bool publisher = false;
  LONG status = VerifyOnce(file, path, WTD_REVOKE_WHOLECHAIN, publisherKeySha256, publisher);
  switch (TrustVerdictFor(status)) {
    case TrustVerdict::kAccepted:
      return publisher;
    case TrustVerdict::kRevocationUnknown:
      // Revocation servers out of reach (common behind proxies) are no refusal; the
      // rest of the verification must still pass on its own.
      status = VerifyOnce(file, path, WTD_REVOKE_NONE, publisherKeySha256, publisher);
      return status == ERROR_SUCCESS && publisher;
    case TrustVerdict::kRefused:
      break;
  }
  return false;
}

bool VerifyCodeSignature(const std::wstring& path, const std::string& publisherKeySha256) {
  void* file = OpenHeldFile(path);
  const bool accepted = VerifyCodeSignature(file, path, publisherKeySha256);
  CloseHeldFile(file);
  return accepted;
}

namespace {
std::wstring Unquoted(const std::wstring& path) {
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
    return path.substr(1, path.size() - 2);
  return path;
}
// Moves the package into a fresh folder of its own with the same file name; its path
// there, or empty when that cannot be done (nothing is left behind then).
std::wstring StagePackage(const std::wstring& package) {
  const std::wstring folder = FreshPackageFolder();
  if (folder.empty()) return {};
  const std::wstring staged = folder + Utils::PathFileName(package);
  if (!MoveFileExW(package.c_str(), staged.c_str(), MOVEFILE_COPY_ALLOWED)) {
    RemoveDirectoryW(folder.c_str());
    return {};
  }
  // A moved file keeps its own entries, which gave the user write access where it came
  // from: it gets the folder's. A program that still holds it open for writing makes
  // the held open fail later, and the package is refused.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  bool secured = ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;BA)(A;;FA;;;SY)", SDDL_REVISION_1,
                                                                      &descriptor, nullptr) &&
                 GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) &&
                 SetNamedSecurityInfoW(const_cast<wchar_t*>(staged.c_str()), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, dacl, nullptr) == ERROR_SUCCESS;
  if (descriptor) LocalFree(descriptor);
  if (!secured) {
    DeleteFileW(staged.c_str());
    RemoveDirectoryW(folder.c_str());
    return {};
  }
  return staged;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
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

  // Downloaded code runs only when the system accepts its signature. The file is held
  // from before the check until the process has started, so the program that starts is
  // the one that was verified.
  std::wstring package = Unquoted(m_QuotedPackage);
  m_StagedPackage.clear();
  if (m_Stage) {
    // Out of the install folder, which the user's programs can write, into one they
    // cannot, before anything is checked.
    m_StagedPackage = StagePackage(package);
    if (m_StagedPackage.empty()) {
      Send(IST_CODE_FAIL, 2.0);
      return;
    }
    package = m_StagedPackage;
    m_CommandLine = BuildCommandLine();
  }
  void* held = OpenHeldFile(package);
  if (!VerifyCodeSignature(held, package)) {
    CloseHeldFile(held);
    m_SignatureRefused = true;
    Send(IST_CODE_FAIL, 2.0);
    return;
  }
#ifdef ZV_RUNNER_TEST_HOOKS
  if (g_AfterPackageVerified) g_AfterPackageVerified(package);
#endif

  try {
    m_Process = std::make_unique<ChildProcess>();
    // The package works in its own folder, not in wherever this program was started.
    m_Process->Run(m_CommandLine, IsFolder(m_InstallDir) ? m_InstallDir : std::wstring());
  } catch (const std::exception&) {
    CloseHeldFile(held);
    m_Process.reset();
    Send(IST_CODE_FAIL, 2.0);
    return;
  }
  CloseHeldFile(held);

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

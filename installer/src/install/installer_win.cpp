#include "installer.h"

#include "install/child_process.h"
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
constexpr size_t kChunkBytes = 1024;
constexpr DWORD kReadPauseMs = 100;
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
  if (!m_Process) return;
  // Nothing more is read: the package's further writes must fail rather than wait for
  // room in a full pipe, or the package never ends and neither does this wait.
  if (m_Process->m_StdOut.read) {
    CloseHandle(m_Process->m_StdOut.read);
    m_Process->m_StdOut.read = nullptr;
  }
  m_Process->WaitForExit();
}

void CInstaller::Work() {
  // Every package starts out in the system code page; an "Encode=" of an earlier run
  // of this runner must not garble the next package's output.
  m_CodePage = 0;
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

  char buffer[kChunkBytes + 1];
  // Decodes and parses one chunk; the bytes count up to the first NUL.
  auto parseChunk = [&](size_t n) {
    buffer[n] = '\0';
    const std::string bytes(buffer);
    return Parse(Utils::CodePageToWide(bytes, m_CodePage));
  };

  bool ended = false;
  bool terminal = false;
  for (;;) {
    size_t n = 0;
    if (m_Process->ReadOutput(buffer, kChunkBytes, n) && parseChunk(n) != kParseNone) {
      terminal = true;
      break;
    }
    if (ended) {
      // Whatever the package wrote just before it ended is still in the pipe, maybe
      // more than one read holds: a final "State=Fail" must not be lost and turn into
      // a success.
      while (!terminal && m_Process->PendingOutput() > 0 && m_Process->ReadOutput(buffer, kChunkBytes, n))
        terminal = parseChunk(n) != kParseNone;
      break;
    }
    const bool running = m_Process->IsRunning();
    Sleep(kReadPauseMs);
    ended = !running;
  }

  WaitForPackageExit();
  m_Process->Close();
  m_Process.reset();
  if (!terminal) Send(INSTALL_SUCCESS, 1.0);
}

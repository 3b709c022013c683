// The package runner and the uninstall runner with the real sample programs, real
// pipes and the system's signature check, in folders with blanks and Chinese names.
#include "app/settings.h"
#include "install/child_process.h"
#include "install/installer.h"
#include "install/uninstaller.h"
#include "base/thread.h"
#include "event_recorder.h"
#include "sample_package.h"

#include <shlobj.h>
#include <softpub.h>
#include <wintrust.h>

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <cstdio>
#include <optional>
#include <vector>

using zvtest::Event;

namespace {

// Gives each test a fresh temporary folder, its own copy of the signed sample package and an
// install path that does not exist yet. The package's extra arguments travel through the shared
// Settings().m_InstCmd, which outlives a test, so the fixture saves the value and puts it back.
class PackageRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    m_PackageDir = m_Root.path() + L"\\包 文件";
    ASSERT_TRUE(CreateDirectoryW(m_PackageDir.c_str(), nullptr));
    m_Package = m_PackageDir + L"\\__Package_VARAruzaz.exe";
    ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-package.exe"), m_Package));
    // The path is only named here, never created. Tests take its absence after a run as the sign
    // that the package did not run.
    m_InstallDir = m_Root.path() + L"\\安装 目录\\DIDUDOvevav";
    m_SavedInstCmd = Settings().m_InstCmd;
  }
  void TearDown() override { Settings().m_InstCmd = m_SavedInstCmd; }

  // Runs the package to its end; the runner's destructor waits for its worker.
  std::vector<Event> Run(const std::wstring& package, const std::string& script = std::string(),
                         const std::wstring& language = L"") {
    // Cleared first, because tests call Run several times in a loop and the script of one case
    // must not reach the next.
    Settings().m_InstCmd.clear();
    if (!script.empty()) {
      const std::wstring scriptPath = m_PackageDir + L"\\脚本 1.txt";
      zvtest::WriteBytes(scriptPath, script);
      // The script's path holds a blank, so it needs quotes to arrive as one argument.
      Settings().m_InstCmd = L"-script=\"" + scriptPath + L"\"";
    }
    // Declared outside the inner block so that it outlives the installer, whose worker reports
    // into it. The events are read after the block, when the worker has ended and the list no
    // longer grows.
    zvtest::EventRecorder recorder;
    {
      CInstaller installer(recorder.Callback(), L"\"" + package + L"\"", m_InstallDir, true, false, true);
      // Set before Start, because from then on the worker may read it.
      installer.m_InstLang = language;
      installer.Start();
    }
    return recorder.Events();
  }

  zvtest::TempDir m_Root{L"zv-runner"};
  std::wstring m_PackageDir, m_Package, m_InstallDir, m_SavedInstCmd;
};

// The two events that open a run, before the package has reported anything. An event is a code, a
// number and a text; progress, for instance, is 2002 with the fraction as its number.
const std::vector<Event> kStarted = {{2001, 0.0, L""}, {2002, 0.0, L""}};

// Puts the opening events in front of those a test expects. Started({{2003, 0.0, L""}}) gives
// three events: 2001, 2002 at 0.0, then 2003.
std::vector<Event> Started(std::vector<Event> rest) {
  std::vector<Event> all = kStarted;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

// What a run of the sample package without a script reports, in order.
std::vector<Event> InstalledInOrder(const std::wstring& installDir) {
  // The paths are built from the folder given to the installer, so a match also shows that this
  // folder reached the package and came back in its output. The closing 2003 carries 0.0, as in
  // the script cases where the package states its success; without such a line it carries 1.0.
  return Started({{2002, 0.1, L""},
                  {2002, 0.4, L""},
                  {2002, 0.7, L""},
                  {2002, 0.9, L""},
                  {3000, 0.0, installDir},
                  {3001, 0.0, installDir + L"\\ZelvanPDF.exe"},
                  {3003, 0.0, installDir + L"\\uninst.ep"},
                  {3005, 2.0, L""},
                  {3007, 3000.0, L""},
                  {3008, 5000.0, L""},
                  {3004, 0.0, L""},
                  {2002, 1.0, L""},
                  {2003, 0.0, L""}});
}

TEST_F(PackageRunner, SignedPackageInstallsAndReportsInOrder) {
  // The language goes in through m_InstLang and is read back below from the installed config.ini,
  // which shows that the package received it.
  const std::vector<Event> events = Run(m_Package, "", L"zh-CN");
  const std::wstring exe = m_InstallDir + L"\\ZelvanPDF.exe";
  const std::wstring uninstaller = m_InstallDir + L"\\uninst.ep";
  EXPECT_EQ(events, InstalledInOrder(m_InstallDir));
  EXPECT_TRUE(Utils::FileExists(exe));
  EXPECT_EQ(zvtest::ReadBytes(uninstaller), zvtest::ReadBytes(zvtest::SampleProgram(L"zv-uninstaller.exe")));
  wchar_t language[32] = {};
  // The default is the empty string, so a missing file, section or key leaves the buffer empty and
  // fails the comparison.
  GetPrivateProfileStringW(L"Install", L"Language", L"", language, 32, (m_InstallDir + L"\\config.ini").c_str());
  EXPECT_STREQ(language, L"zh-CN");
}

TEST_F(PackageRunner, RejectedSignatureNeverRuns) {
  const std::wstring unsignedCopy = m_PackageDir + L"\\未签名 包.exe";
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-package-unsigned.exe"), unsignedCopy));
  // One byte of the signed code changed: the signature no longer matches the file.
  std::string bytes = zvtest::ReadBytes(m_Package);
  // Keeps the index below in range: 0x1800 is 6144, and the file must be larger than 0x2000, which
  // is 8192.
  ASSERT_GT(bytes.size(), 0x2000u);
  // XOR with a value other than zero changes the byte whatever it was: 0x00 becomes 0x5A and 0x5A
  // becomes 0x00.
  bytes[0x1800] = static_cast<char>(bytes[0x1800] ^ 0x5A);
  const std::wstring tampered = m_PackageDir + L"\\改动 包.exe";
  zvtest::WriteBytes(tampered, bytes);

  // Validly signed, by a certificate with the publisher's subject but another key.
  const std::wstring otherSigner = m_PackageDir + L"\\别的 签名者.exe";
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-package-other-signer.exe"), otherSigner));

  // The last path is never created: a missing package must be reported exactly like a refused one,
  // as 2004 with 2.0. All four runs share one install folder, so a package that ran in an earlier
  // round would show up in the later ones too.
  for (const std::wstring& package : {unsignedCopy, tampered, otherSigner, m_PackageDir + L"\\不存在.exe"}) {
    SCOPED_TRACE(Utils::WideToUtf8(package));
    EXPECT_EQ(Run(package), Started({{2004, 2.0, L""}}));
    EXPECT_FALSE(Utils::FileExists(m_InstallDir)) << "the package ran";
  }
}

TEST_F(PackageRunner, OnlyThePinnedPublisherIsAccepted) {
  const std::wstring otherSigner = zvtest::SampleProgram(L"zv-package-other-signer.exe");
  const std::string pin = BuildConfig::kPublisherKeySha256;
  // A SHA-256 digest in hex is 64 characters, two for each of its 32 bytes. With an empty pin in
  // the build the first case could not be told from the last.
  ASSERT_EQ(pin.size(), 64u);
  // If the two pins were equal, the second and third cases would ask for opposite answers to the
  // same call.
  ASSERT_NE(pin, ZV_OTHER_SIGNER_PIN);
  struct Case {
    const char* name;
    std::wstring package;
    std::string pin;
    bool accepted;
  } cases[] = {
      {"the publisher", m_Package, pin, true},
      {"another signer", otherSigner, pin, false},
      // The system accepts the other signature: refusing it is the pin's doing.
      {"another signer under its own pin", otherSigner, ZV_OTHER_SIGNER_PIN, true},
      {"no pin accepts nobody", m_Package, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VerifyCodeSignature(c.package, c.pin), c.accepted);
  }
}

// The system's verdict on a file's signature alone, with the given revocation check.
LONG SystemTrustStatus(const std::wstring& path, DWORD revocation) {
  WINTRUST_FILE_INFO info{};
  info.cbStruct = sizeof(info);
  info.pcwszFilePath = path.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof(data);
  // Together with INVALID_HANDLE_VALUE as the window this keeps the check from showing any dialog,
  // which would stop an unattended test run.
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = revocation;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  // The verify call leaves state behind in data. It must be released by a second call with the
  // same structure and WTD_STATEACTION_CLOSE, whatever the first one answered.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // Kept in its own variable because the closing call returns a status of its own.
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return status;
}

// What the system's chain engine learns of the revocation of a signed file's signer,
// checked for the whole chain: the error bits of the signer's element in the chain
// (CERT_TRUST_*), or nullopt when the signer's certificate cannot be read.
std::optional<DWORD> SignerRevocationErrors(const std::wstring& path) {
  HCERTSTORE store = nullptr;
  HCRYPTMSG message = nullptr;
  // Accepts only a file with a PKCS #7 signature embedded in it, so an unsigned or missing file
  // ends here with nullopt. On success the store holds the certificates carried by the signature,
  // and both the store and the message have to be closed below.
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &store, &message, nullptr))
    return std::nullopt;
  std::optional<DWORD> errors;
  DWORD size = 0;
  // The first call has no buffer and only asks for the size. If it fails, size stays 0 and the
  // second call is skipped, leaving errors empty.
  CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size);
  std::vector<BYTE> signerInfo(size);
  if (size && CryptMsgGetParam(message, CMSG_SIGNER_CERT_INFO_PARAM, 0, signerInfo.data(), &size)) {
    // The parameter just read identifies the signer's certificate by issuer and serial number,
    // which is what CERT_FIND_SUBJECT_CERT matches in the store.
    if (const CERT_CONTEXT* signer = CertFindCertificateInStore(
            store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, signerInfo.data(), nullptr)) {
      CERT_CHAIN_PARA para{};
      para.cbSize = sizeof(para);
      const CERT_CHAIN_CONTEXT* chain = nullptr;
      // The signature's own store is passed along so that intermediate certificates shipped in the
      // file can serve to build the chain. The null time means the chain is judged as of now.
      if (CertGetCertificateChain(nullptr, signer, nullptr, store, &para, CERT_CHAIN_REVOCATION_CHECK_CHAIN, nullptr,
                                  &chain)) {
        // Element 0 of the first simple chain is the end certificate, here the signer. Reading its
        // status rather than the whole chain's keeps the errors of the issuers out of the answer.
        if (chain->cChain > 0 && chain->rgpChain[0]->cElement > 0)
          errors = chain->rgpChain[0]->rgpElement[0]->TrustStatus.dwErrorStatus;
        // The status has been copied out by now; the chain's memory is not valid after this call.
        CertFreeCertificateChain(chain);
      }
      CertFreeCertificateContext(signer);
    }
  }
  CryptMsgClose(message);
  CertCloseStore(store, 0);
  return errors;
}

// Signed with the publisher's key by a certificate whose revocation list is on a closed
// loopback port: its status cannot be learnt, and that alone refuses nothing. A system
// that checks revocation answers such a file with a revocation-unknown code, and the
// runner then verifies again without the check. Wine 8's WinVerifyTrust never asks its
// chain engine for revocation and answers success, so there the test guards the
// acceptance; its log shows which way the system went.
TEST_F(PackageRunner, UnreachableRevocationListStillInstalls) {
  const std::wstring package = m_PackageDir + L"\\吊销 列表.exe";
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-package-unreachable-crl.exe"), package));

  // The fixture is what it claims: the signer's list names a place nobody answers.
  const std::optional<DWORD> chainErrors = SignerRevocationErrors(package);
  ASSERT_TRUE(chainErrors.has_value());
  std::printf("Chain engine, signer's error status: 0x%08lX\n", static_cast<unsigned long>(*chainErrors));
  // Either bit will do: one says that the status is unknown, the other that the revocation source
  // was offline.
  EXPECT_TRUE(*chainErrors & (CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION));
  EXPECT_FALSE(*chainErrors & CERT_TRUST_IS_REVOKED);

  const LONG wholeChain = SystemTrustStatus(package, WTD_REVOKE_WHOLECHAIN);
  const LONG unchecked = SystemTrustStatus(package, WTD_REVOKE_NONE);
  // Large enough: the text is 64 characters with both codes as 8 hex digits, plus the final NUL.
  char codes[96];
  std::snprintf(codes, sizeof codes, "0x%08lX with the whole chain's revocation, 0x%08lX without",
           static_cast<unsigned long>(wholeChain), static_cast<unsigned long>(unchecked));
  std::printf("WinVerifyTrust: %s\n", codes);
  RecordProperty("trust_status", codes);
  // Asks only that the answer is not a refusal, so it holds both for a system that reports success
  // and for one that reports an unknown revocation status.
  EXPECT_NE(TrustVerdictFor(wholeChain), TrustVerdict::kRefused) << codes;
  // Without the revocation check the signature must be accepted outright. That pins any other code
  // in wholeChain on the revocation list and not on the certificate or the file.
  EXPECT_EQ(unchecked, ERROR_SUCCESS) << codes;

  EXPECT_TRUE(VerifyCodeSignature(package, BuildConfig::kPublisherKeySha256));
  EXPECT_FALSE(VerifyCodeSignature(package, ZV_OTHER_SIGNER_PIN)) << "the pin still applies";
  // The same events as for the ordinary package: the unknown status must leave no trace in what
  // the run reports.
  EXPECT_EQ(Run(package), InstalledInOrder(m_InstallDir));
  EXPECT_TRUE(Utils::FileExists(m_InstallDir + L"\\ZelvanPDF.exe"));
}

// A pause of a second between two writes makes them separate chunks: the runner reads
// again within about 100 ms of its last read.
TEST_F(PackageRunner, StatusLinesFromScripts) {
  const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87";  // 中文
  // With the 8 bytes of "Message=" and the LF the line comes to 3063 + 9 = 3072 bytes, so the
  // State=Fail after it starts exactly at offset 3072. The last case expects the oversized message
  // with an empty text, and the failure behind it still reported.
  const std::string tail(3072 - 9, 'x');
  struct Case {
    const char* name;
    // Commands for the sample package, one to a line: print writes a line with its LF, raw writes
    // without one, hex writes the given bytes. A doubled backslash before n reaches the script as
    // \n and becomes a line break inside a single write, which puts two status lines into one
    // chunk.
    std::string script;
    // The number tells how a run ended. 2003 has 0.0 after State=Success and 1.0 when only the
    // exit code speaks for success; 2004 has 0.0 after State=Fail, 1000.0 after an Error line and
    // 3.0 for a failing exit code.
    std::vector<Event> events;
  };
  // Values are matched strictly apart from blanks around them: State=success is passed over, and
  // the run then succeeds through exit code 0, hence 1.0. A detention of -1 arrives as an unsigned
  // 32-bit number, 2^32 - 1 = 4294967295. Exit codes 3010 and 1641 count as success although they
  // are not zero.
  const std::vector<Case> cases = {
      {"blanks around Success count", "print State= Success \n", {{2003, 0.0, L""}}},
      {"lower-case success does not", "print State=success\n", {{2003, 1.0, L""}}},
      {"silent package", "exit 0\n", {{2003, 1.0, L""}}},
      {"fail", "print Progress=0.5\nprint State=Fail\n", {{2002, 0.5, L""}, {2004, 0.0, L"安装包安装失败"}}},
      {"detention -1", "print TopShowDetention=-1\n", {{3007, 4294967295.0, L""}, {2003, 1.0, L""}}},
      {"nothing read after a terminal status",
       "print Error=disk full\nsleep 1000\nprint Message=late\nprint State=Success\n",
       {{2004, 1000.0, L"disk full"}}},
      {"a line split across two writes is whole",
       "raw Message=hel\nsleep 1000\nprint lo\n", {{3009, 0.0, L"hello"}, {2003, 1.0, L""}}},
      {"a failure split across three reads is not lost",
       "raw Progress=0.2\\nSta\nsleep 1000\nraw te=Fa\nsleep 500\nprint il\nsleep 1000\nexit 0\n",
       {{2002, 0.2, L""}, {2004, 0.0, L"安装包安装失败"}}},
      {"a last line without LF is parsed", "raw State=Fail\nexit 0\n", {{2004, 0.0, L"安装包安装失败"}}},
      {"a NUL drops nothing after it", "hex 4d6573736167653d6100620a53746174653d4661696c0a\n",
       {{3009, 0.0, L"ab"}, {2004, 0.0, L"安装包安装失败"}}},
      {"a character cut by a read", "print Encode=UTF8\nhex 4d6573736167653de4b8\nsleep 1000\nhex ade696870a\n",
       {{3009, 0.0, L"中文"}, {2003, 1.0, L""}}},
      {"encoding changes from the next line on",
       "raw Encode=UTF8\\nMessage=" + utf8 + "\\n\nsleep 1000\nprint Message=" + utf8 + "\n",
       {{3009, 0.0, L"中文"}, {3009, 0.0, L"中文"}, {2003, 1.0, L""}}},
      {"a code page the system lacks keeps the current one",
       "print Encode=UTF8\nsleep 1000\nprint Encode=99999\nsleep 1000\nprint Message=" + utf8 + "\n",
       {{3009, 0.0, L"中文"}, {2003, 1.0, L""}}},
      {"CR LF output", "crlf\nprint Encode=UTF8\nprint InstPath=C:\\产品 A\nprint ExePath=C:\\产品 A\\ZelvanPDF.exe\nprint State=Success\n",
       {{3000, 0.0, L"C:\\产品 A"}, {3001, 0.0, L"C:\\产品 A\\ZelvanPDF.exe"}, {2003, 0.0, L""}}},
      {"the first terminal status ends the run", "print Error=disk full\\nState=Success\n",
       {{2004, 1000.0, L"disk full"}}},
      // Without a terminal status the exit code tells.
      {"crash before any state", "print Progress=0.3\ncrash\n",
       {{2002, 0.3, L""}, {2004, 3.0, L"安装包安装失败，退出码 0xC0000005"}}},
      {"silent failing exit", "exit 5\n", {{2004, 3.0, L"安装包安装失败，退出码 5"}}},
      {"silent success, restart needed", "exit 3010\n", {{2003, 1.0, L""}}},
      {"silent success, restart started", "exit 1641\n", {{2003, 1.0, L""}}},
      {"a failure in output left behind at the end is not lost",
       "print Message=" + tail + "\\nState=Fail\n",
       {{3009, 0.0, L""}, {2004, 0.0, L"安装包安装失败"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(m_Package, c.script), Started(c.events));
  }
}

TEST_F(PackageRunner, ScriptBesideThePackage) {
  // The script is found through the package's own folder, with no argument naming it. Exit code 3
  // shows that it was obeyed, since the package without a script installs successfully.
  zvtest::WriteBytes(m_PackageDir + L"\\package-script.txt", "print Message=beside\nexit 3\n");
  EXPECT_EQ(Run(m_Package), Started({{3009, 0.0, L"beside"}, {2004, 3.0, L"安装包安装失败，退出码 3"}}));
}

TEST_F(PackageRunner, EachRunStartsInTheSystemCodePage) {
  const std::string utf8 = "\xe4\xb8\xad\xe6\x96\x87";  // 中文
  zvtest::EventRecorder recorder;
  {
    // One installer object serves both runs, so an encoding remembered from the first would show
    // in the second.
    CInstaller installer(recorder.Callback(), L"\"" + m_Package + L"\"", m_InstallDir, true, true, true);
    for (const std::string& script : {std::string("print Encode=UTF8\n"), "print Message=" + utf8 + "\n"}) {
      const std::wstring scriptPath = m_PackageDir + L"\\run.txt";
      zvtest::WriteBytes(scriptPath, script);
      Settings().m_InstCmd = L"-script=\"" + scriptPath + L"\"";
      installer.Start();
      // The first run must be over before the loop overwrites the script it reads and starts the
      // same object again.
      installer.m_Thread->Join();
    }
  }
  // Started supplies the opening events of the first run only; those of the second are written
  // out. Its message is expected as the UTF-8 bytes read in code page 0, the system's own, so the
  // test holds whichever code page the machine uses.
  EXPECT_EQ(recorder.Events(), Started({{2003, 1.0, L""}, {2001, 0.0, L""}, {2002, 0.0, L""},
                                        {3009, 0.0, Utils::CodePageToWide(utf8, 0)}, {2003, 1.0, L""}}));
}

TEST_F(PackageRunner, OutputAfterATerminalStatusDoesNotHoldThePackage) {
  // Far more than a pipe holds, written after the status that ends the reading.
  std::string script = "print State=Success\n";
  // Each line puts 8 + 1000 + 1 = 1009 bytes into the pipe, about 200 KB in all.
  for (int i = 0; i < 200; ++i) script += "print Message=" + std::string(1000, 'm') + "\n";
  const std::wstring scriptPath = m_PackageDir + L"\\talkative.txt";
  zvtest::WriteBytes(scriptPath, script);
  Settings().m_InstCmd = L"-script=\"" + scriptPath + L"\"";
  zvtest::EventRecorder recorder;
  {
    CInstaller installer(recorder.Callback(), L"\"" + m_Package + L"\"", m_InstallDir, true, true, true);
    installer.Start();
    // Waits with a limit here instead of leaving it to the installer's destructor, which waits for
    // the worker and would hang the whole test program if the two sides blocked each other.
    const bool ended = WaitForSingleObject(installer.m_Thread->m_Handle, 30000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the package and the runner wait for each other";
    // Ending the package breaks the standstill, so that the destructor at the end of the block can
    // return and the failure is reported.
    if (!ended) TerminateProcess(installer.m_Process->m_ProcessInfo.process, 1);
  }
  // None of the 200 messages may appear: reading for events stops at the first terminal status.
  EXPECT_EQ(recorder.Events(), Started({{2003, 0.0, L""}}));
}

// Ends the processes of the sample program still running under that file name.
void EndProcessesOf(const std::wstring& exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the structure's size is filled in beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Compares the file name alone, ignoring case and folder, so callers must pass a name that
    // only the sample programs carry.
    if (lstrcmpiW(entry.szExeFile, exeName.c_str()) != 0) continue;
    // The wait below needs SYNCHRONIZE besides the right to terminate. A process that cannot be
    // opened, perhaps because it has just ended, is passed over.
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(process, 1);
      // TerminateProcess only starts the ending. Waiting makes sure that the process has let go of
      // its pipe handles and its program file before the caller goes on.
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

// Counts by file name with the same comparison as EndProcessesOf, adding 1 for each match; the
// name must match apart from case.
size_t CountProcessesOf(const std::wstring& exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  size_t count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    count += lstrcmpiW(entry.szExeFile, exeName.c_str()) == 0;
  CloseHandle(snapshot);
  return count;
}

// A package that runs on after its status, and one that leaves a program holding its
// output: the run ends within seconds either way, and what still runs is not ended.
TEST_F(PackageRunner, TheRunEndsWhatEverThePackageLeavesRunning) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<Event> events;
  };
  // Each script keeps something alive for 60 seconds, far beyond the limits checked below, so a
  // runner that waited for it would be noticed.
  const Case cases[] = {
      {"lingers a minute after success", "print State=Success\nsleep 60000\n", {{2003, 0.0, L""}}},
      {"a program it started holds its output", "print Progress=0.5\nchild 60000\nexit 0\n",
       {{2002, 0.5, L""}, {2003, 1.0, L""}}},
      {"the same after a failure", "print State=Fail\nchild 60000\nsleep 60000\n",
       {{2004, 0.0, L"安装包安装失败"}}},
  };
  const std::wstring exeName = L"__Package_VARAruzaz.exe";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring scriptPath = m_PackageDir + L"\\lingering.txt";
    zvtest::WriteBytes(scriptPath, c.script);
    Settings().m_InstCmd = L"-script=\"" + scriptPath + L"\"";
    zvtest::EventRecorder recorder;
    {
      CInstaller installer(recorder.Callback(), L"\"" + m_Package + L"\"", m_InstallDir, true, true, true);
      const DWORD start = GetTickCount();
      installer.Start();
      const bool ended = WaitForSingleObject(installer.m_Thread->m_Handle, 20000) == WAIT_OBJECT_0;
      EXPECT_TRUE(ended) << "the run waits for what the package left running";
      if (ended) {
        // Unsigned subtraction gives the right span even if the tick counter wraps between the two
        // readings.
        EXPECT_LT(GetTickCount() - start, 12000u);
        // Counted before the clean-up below. In the second case the package itself has exited, so
        // the process found is the one it started, which runs under the same file name.
        EXPECT_GE(CountProcessesOf(exeName), 1u) << "what the package left running was ended";
      }
      // Done inside the block so that a run still waiting can finish before the installer's
      // destructor waits for it. It also keeps leftovers of one case out of the next one's count.
      EndProcessesOf(exeName);
    }
    EXPECT_EQ(recorder.Events(), Started(c.events));
  }
}

TEST_F(PackageRunner, OutputOnStandardErrorDoesNotHoldThePackage) {
  // No one reads the package's standard error: far more than a pipe holds goes there.
  std::string script;
  // These lines come before the success line, so a package blocked on its standard error would
  // never get to report success. None of the text may turn up among the events.
  for (int i = 0; i < 200; ++i) script += "err " + std::string(1000, 'e') + "\n";
  script += "print State=Success\n";
  EXPECT_EQ(Run(m_Package, script), Started({{2003, 0.0, L""}}));
}

TEST_F(PackageRunner, AHeldPackageCannotBeWrittenReplacedOrDeleted) {
  void* held = OpenHeldFile(m_Package);
  ASSERT_NE(held, nullptr);
  // Verification goes through the handle already held, so the file checked is the one that stays
  // locked.
  EXPECT_TRUE(VerifyCodeSignature(held, m_Package));
  // The writer itself permits all sharing, so the refusal can only come from the sharing mode of
  // the held handle.
  const HANDLE writer = CreateFileW(m_Package.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileW(m_Package.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Renaming needs delete access, which the held handle does not share. Otherwise the verified
  // file could be moved away and another put in its place.
  EXPECT_FALSE(MoveFileExW(m_Package.c_str(), (m_PackageDir + L"\\moved.exe").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Readers are still welcome: the system starts the program from it.
  const HANDLE reader = CreateFileW(m_Package.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // This reader shares reading only, so its success also shows that the held handle was not opened
  // for writing.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  CloseHeldFile(held);
  EXPECT_TRUE(DeleteFileW(m_Package.c_str())) << "the handle let go of the file";
}

TEST_F(PackageRunner, ChildInheritsOnlyItsPipesAndWorksInTheGivenFolder) {
  // An inheritable handle of this process, as the log file or a part file is.
  const std::wstring secret = m_PackageDir + L"\\part file.part";
  // The TRUE marks the handle as inheritable: a child started with plain handle inheritance would
  // receive it.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  const HANDLE file = CreateFileW(secret.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::wstring probe = Utils::Utf8ToWide(ZV_HANDLE_PROBE);
  for (wchar_t& c : probe)
    if (c == L'/') c = L'\\';
  // An inherited handle has the same value in the child as in the parent, so the plain number is
  // all the probe needs to try it.
  const std::wstring value = std::to_wstring(reinterpret_cast<uintptr_t>(file));
  struct Case {
    const char* name;
    std::wstring folder;
    std::wstring expected;
  } cases[] = {
      {"the given folder", m_PackageDir, m_PackageDir},
      {"none given: the system folder", L"", L""},
  };
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  // The system folder is known only at run time, so the second case gets its expected value here.
  cases[1].expected = system;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    {
      ChildProcess child;
      // The handle's number is the probe's only argument. Its output is read to the end before the
      // wait for its exit, so the child cannot be stuck on a full pipe while the parent waits.
      child.Run(L"\"" + probe + L"\" " + value, c.folder);
      char buffer[512];
      size_t n = 0;
      while (child.ReadOutput(buffer, sizeof buffer, n)) output.append(buffer, n);
      child.WaitForExit(30000);
    }
    EXPECT_EQ(output, "cwd=" + Utils::WideToUtf8(c.expected) + "\n");
  }
  CloseHandle(file);
  // The file was created empty, so any byte in it would have come from the child.
  EXPECT_EQ(zvtest::ReadBytes(secret), "") << "the child wrote through the parent's handle";
}

// The package is moved into a fresh folder of its own under the machine's program data
// and runs from there. (Its DACL, Administrators and SYSTEM only, is not checked here:
// this Wine turns a DACL into Unix permissions and keeps no descriptor to read back.)
TEST_F(PackageRunner, StagedPackageRunsFromAnAdministratorsOnlyFolder) {
  Settings().m_InstCmd.clear();
  zvtest::EventRecorder recorder;
  std::wstring staged;
  {
    CInstaller installer(recorder.Callback(), L"\"" + m_Package + L"\"", m_InstallDir, true, false, true);
    // Must be set before Start, as the worker decides by it whether to move the package.
    installer.m_Stage = true;
    installer.Start();
    // Waits while the installer still exists: m_StagedPackage belongs to it and is settled once
    // the worker has ended.
    installer.m_Thread->Join();
    staged = installer.m_StagedPackage;
  }
  ASSERT_FALSE(staged.empty());
  const std::wstring folder = Utils::PathFolder(staged);
  EXPECT_EQ(Utils::PathFileName(staged), L"__Package_VARAruzaz.exe");
  EXPECT_FALSE(Utils::FileExists(m_Package)) << "moved, not copied";
  EXPECT_EQ(recorder.Codes().back(), 2003);
  EXPECT_TRUE(Utils::FileExists(m_InstallDir + L"\\ZelvanPDF.exe"));

  wchar_t programData[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, programData, CSIDL_COMMON_APPDATA, FALSE));
  // The staging folder sits directly below the program data folder, with nothing in between.
  EXPECT_EQ(Utils::PathFolder(folder), programData);
  // A second run gets a folder of its own while the first one's is still there.
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-package.exe"), m_Package));
  {
    CInstaller installer(recorder.Callback(), L"\"" + m_Package + L"\"", m_InstallDir, true, false, true);
    installer.m_Stage = true;
    installer.Start();
    installer.m_Thread->Join();
    EXPECT_NE(Utils::PathFolder(installer.m_StagedPackage), folder);
    EXPECT_EQ(recorder.Codes().back(), 2003);
    // The staging folder lies outside the fixture's temporary folder, so the test removes it
    // itself. The file goes first, because RemoveDirectoryW takes only an empty folder.
    DeleteFileW(installer.m_StagedPackage.c_str());
    RemoveDirectoryW(Utils::PathFolder(installer.m_StagedPackage).c_str());
  }
  // The first run's folder is kept until here so that the second run really had to find another
  // name.
  DeleteFileW(staged.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST_F(PackageRunner, CommandLineTooLongIsAStartFailure) {
  // Makes 5 + 1100 = 1105 characters of arguments. That is well below the 32767 that
  // CreateProcessW takes, so the limit met here is not the system's.
  Settings().m_InstCmd = L"-pad=" + std::wstring(1100, L'p');
  zvtest::EventRecorder recorder;
  {
    CInstaller installer(recorder.Callback(), L"\"" + m_Package + L"\"", m_InstallDir, true, true, true);
    installer.Start();
  }
  // The same event as for a refused signature: 2004 with 2.0 stands for a package that was not
  // started.
  EXPECT_EQ(recorder.Events(), Started({{2004, 2.0, L""}}));
  EXPECT_FALSE(Utils::FileExists(m_InstallDir));
}

class UninstallRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Copy = m_Root.path() + L"\\临时 目录\\DIDUDOvevav_un_asa.exe";
    ASSERT_TRUE(CreateDirectoryW((m_Root.path() + L"\\临时 目录").c_str(), nullptr));
    ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller.exe"), m_Copy));
    m_Folder = m_Root.path() + L"\\旧 产品";
    ASSERT_TRUE(CreateDirectoryW(m_Folder.c_str(), nullptr));
    for (const wchar_t* name : {L"ZelvanPDF.exe", L"config.ini", L"uninst.ep"})
      zvtest::WriteBytes(m_Folder + L"\\" + name, "x");
  }
  // Returns once the run is over: the inner block ends the uninstaller object, and the events are
  // read after that.
  std::vector<Event> Run(const std::wstring& copy) {
    zvtest::EventRecorder recorder;
    {
      CUninstaller uninstaller(recorder.Callback(), copy, m_Folder);
      uninstaller.Start();
    }
    return recorder.Events();
  }
  zvtest::TempDir m_Root{L"zv-uninst"};
  std::wstring m_Copy, m_Folder;
};

TEST_F(UninstallRunner, RemovesThePreviousInstallation) {
  // The final 5003 carries 0.0 here and 1.0 in the scripted silent end, the same distinction the
  // package runner makes with 2003.
  EXPECT_EQ(Run(m_Copy), (std::vector<Event>{{5002, 0.0, L""}, {5002, 0.2, L""}, {5002, 1.0, L""}, {5003, 0.0, L""}}));
  EXPECT_FALSE(Utils::FileExists(m_Folder + L"\\ZelvanPDF.exe"));
  EXPECT_FALSE(Utils::FileExists(m_Folder));
}

TEST_F(UninstallRunner, StatusLinesFromScripts) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<Event> events;
  };
  // Unlike in the package runner, an Error line does not end the reading: progress that comes
  // later is still reported. It does rule out success, so no 5003 follows even when the program
  // then ends quietly. State=Fail is reported through the same code, 5005, with a fixed text.
  const std::vector<Case> cases = {
      {"silent end is success", "exit 0\n", {{5002, 0.0, L""}, {5003, 1.0, L""}}},
      {"error keeps the runner reading to the end, no success",
       "print Error=still running\nsleep 1000\nprint Progress=0.5\n",
       {{5002, 0.0, L""}, {5005, 0.0, L"still running"}, {5002, 0.5, L""}}},
      {"UTF-8 after the switch", "print Encode=UTF8\nsleep 1000\nprint Error=程序正在运行\n",
       {{5002, 0.0, L""}, {5005, 0.0, L"程序正在运行"}}},
      {"fail", "print State=Fail\n", {{5002, 0.0, L""}, {5005, 0.0, L"安装包卸载失败"}}},
      {"an error split across reads, in CR LF", "crlf\nprint Encode=UTF8\nraw Err\nsleep 1000\nprint or=程序正在运行\n",
       {{5002, 0.0, L""}, {5005, 0.0, L"程序正在运行"}}},
      {"a last line without LF", "raw State=Fail\n", {{5002, 0.0, L""}, {5005, 0.0, L"安装包卸载失败"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script goes into the installation folder, not beside the uninstaller's copy, and each
    // case overwrites the one before.
    zvtest::WriteBytes(m_Folder + L"\\uninstall-script.txt", c.script);
    EXPECT_EQ(Run(m_Copy), c.events);
  }
}

TEST_F(UninstallRunner, OnlyThePublishersUninstallerRuns) {
  const std::wstring folder = Utils::PathFolder(m_Copy);
  const std::wstring unsignedCopy = folder + L"\\未签名.exe";
  const std::wstring otherSigner = folder + L"\\别的 签名者.exe";
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller-unsigned.exe"), unsignedCopy));
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller-other-signer.exe"), otherSigner));
  for (const std::wstring& copy : {unsignedCopy, otherSigner}) {
    SCOPED_TRACE(Utils::WideToUtf8(copy));
    // The opening 5002 comes before the signature is judged, so a refusal is the second event. A
    // missing copy, tested last, is reported without it.
    EXPECT_EQ(Run(copy), (std::vector<Event>{{5002, 0.0, L""}, {5004, kUninstallerRefused, L"卸载程序未通过签名验证"}}));
    EXPECT_TRUE(Utils::FileExists(m_Folder + L"\\ZelvanPDF.exe")) << "the uninstaller ran";
  }
}

// A program the uninstaller started holds its output: the run ends with the uninstaller.
TEST_F(UninstallRunner, EndsWithTheUninstallerNotWithWhatItStarted) {
  zvtest::WriteBytes(m_Folder + L"\\uninstall-script.txt", "print Progress=0.5\nchild 60000\nexit 0\n");
  zvtest::EventRecorder recorder;
  {
    CUninstaller uninstaller(recorder.Callback(), m_Copy, m_Folder);
    uninstaller.Start();
    // The limit of 20 seconds is well under the 60 the started program lives, so a runner that
    // waited for that program fails here.
    const bool ended = WaitForSingleObject(uninstaller.m_Thread->m_Handle, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the last read waits for the program the uninstaller started";
    // The started program runs under the copy's file name. Ending it before the block closes lets
    // a stuck read finish, so the destructor cannot hang.
    EndProcessesOf(L"DIDUDOvevav_un_asa.exe");
  }
  EXPECT_EQ(recorder.Events(), (std::vector<Event>{{5002, 0.0, L""}, {5002, 0.5, L""}, {5003, 1.0, L""}}));
}

TEST_F(UninstallRunner, MissingCopy) {
  // The file is looked for before anything else is reported, so 5004 with 1.0 stands alone,
  // without an opening 5002.
  EXPECT_EQ(Run(m_Root.path() + L"\\无.exe"), (std::vector<Event>{{5004, 1.0, L"可执行卸载文件不存在"}}));
}

}  // namespace

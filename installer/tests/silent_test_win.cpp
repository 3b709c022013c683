// installer.exe -silent under Wine against the development server and the collector of
// this process: one run per way a job can end, each checked by its exit code, the files
// in the folder, the registry record, the records at the collector, the log file, and
// that the installer showed no window. The folders without room and without rights are
// the small disks of cmake/with-test-disks.sh (Q: 32 MiB, R: read-only).
#include <windows.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/instance_guard.h"
#include "base/system.h"
#include "base/text.h"
#include "collector/collector.h"
#include "devserver/devserver.h"
#include "install/registry.h"
#include "program_support_win.h"
#include "test_support.h"

namespace {

using programtest::Backslashed;
using programtest::ProgramPath;

// Limit in milliseconds for one run. RunInstaller counts only its 20 ms waits towards it (120000 /
// 20 = 6000 rounds), so the time spent looking through the windows comes on top.
constexpr DWORD kRunMs = 120000;

std::wstring SampleProgram(const wchar_t* name) {
  return Backslashed(Utils::Utf8ToWide(ZV_SAMPLE_PACKAGE_DIR)) + L"\\" + name;
}

// A file that cannot be opened gives an empty string, the same as an empty file. The shared write
// access lets a file be read while another process still has it open for writing.
std::string ReadText(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes(static_cast<size_t>(GetFileSize(file, nullptr)), '\0');
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  // Cut to what was really read: if ReadFile fails, read is 0 and the result is empty, not a run
  // of zero bytes.
  bytes.resize(read);
  return bytes;
}

// Replaces an existing file. It returns void because ASSERT_NE needs that, and a failed assertion
// leaves only this helper: the calling test is marked failed but goes on.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utils::WideToUtf8(path);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

// True for folders as well as files.
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Compares the bare file name, ignoring case, over all processes of the system, and returns the
// first match or 0. It cannot tell which folder a program runs from, so a product left over from
// an earlier test would count too.
DWORD FindProcess(const wchar_t* exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the size is filled in first.
  entry.dwSize = sizeof(entry);
  DWORD found = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, exeName) == 0) found = entry.th32ProcessID;
  CloseHandle(snapshot);
  return found;
}

// Carries the process to look for into the EnumWindows callback, and the answer back out.
struct WindowSearch {
  DWORD processId;
  bool found;
};

// Accepts a window of any class, so a message box or an error dialog counts as much as the main
// window. It returns TRUE even after a match, which just lets the enumeration run to its end.
BOOL CALLBACK FindVisibleWindow(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  if (owner == search->processId && IsWindowVisible(wnd)) search->found = true;
  return TRUE;
}

// One run of the installer: its exit code, and whether a visible window of it was seen
// while it ran (looked for every 20 ms).
struct RunResult {
  // STILL_ACTIVE (259) also remains when the process could not be created. No test expects that
  // value, so such a run fails its exit code check.
  DWORD exitCode = STILL_ACTIVE;
  bool sawWindow = false;
};

// Starts the program and alternates between looking for a visible window and a short wait, until
// the process ends or kRunMs is used up.
RunResult RunInstaller(const std::wstring& program, const std::wstring& arguments) {
  RunResult run;
  // CreateProcessW may write into its command line, so this has to be a modifiable buffer. The
  // quotes keep a program path with spaces in one piece.
  std::wstring line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return run;
  for (DWORD waited = 0; waited < kRunMs; waited += 20) {
    WindowSearch search{pi.dwProcessId, false};
    EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
    // Accumulates, so a window that showed briefly and closed again is still reported.
    run.sawWindow |= search.found;
    // The wait is also the pause between two looks, and it ends early when the process does.
    if (WaitForSingleObject(pi.hProcess, 20) == WAIT_OBJECT_0) break;
  }
  // A run over the limit is killed with 99. The code read next is 99, or still 259 if the process
  // has not gone yet; no test expects either.
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &run.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return run;
}

std::wstring RecordedInstallPath() {
  std::wstring value;
  ReadRegistryString(L"InstallPath", value);
  return value;
}

// Each test gets a new fixture object, so the servers, the folder and the copy of the installer
// are its own. The registry key and the running processes are shared by the whole session, which
// is why SetUp and TearDown clean those up explicitly.
class Silent : public ::testing::Test {
 protected:
  void SetUp() override {
    SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    ASSERT_TRUE(m_Server.AddPackageFile(SampleProgram(L"zv-package.exe"), "zv-package.exe"));
    ASSERT_TRUE(m_Server.AddPackageFile(SampleProgram(L"zv-package-unsigned.exe"), "zv-package-unsigned.exe"));
    ASSERT_TRUE(m_Server.AddPackageFile(SampleProgram(L"zv-package-other-signer.exe"), "zv-package-other-signer.exe"));
    ASSERT_TRUE(m_Server.Start());
    ASSERT_TRUE(m_Collector.Start());
    // The program runs from a copy because its settings file lies beside it: each test can then
    // write its own without touching the build folder.
    m_Program = m_Dir.file(L"installer.exe");
    ASSERT_TRUE(CopyFileW(ProgramPath().c_str(), m_Program.c_str(), FALSE));
    // Comes after both Start calls, since the file holds the addresses of the two running servers.
    WriteSettings(m_Server.RedirectUrl());
  }
  void TearDown() override {
    SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    if (DWORD product = FindProcess(L"ZelvanPDF.exe")) {
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, product);
      if (process) {
        TerminateProcess(process, 0);
        // TerminateProcess returns before the process is gone, and Windows does not delete the
        // file of a running program. The wait lets it end before m_Dir is destroyed.
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
      }
    }
  }

  // Writes the whole file anew, so a test can change the download address between runs while the
  // other settings stay the same.
  void WriteSettings(const std::string& downloadUrl) {
    m_Dir.write(L"KorvelInstallerConfig.ini", "[Install]\r\nDownloadUrl=" + downloadUrl +
                                                  "\r\nIsCheckNet=false\r\nAnalyticsUrl=" + m_Collector.PostUrl() + "\r\n");
  }

  // The run with its own log file; the log's text afterwards.
  RunResult Install(const std::wstring& arguments) {
    // Records must count the reports of this run alone, also when a test calls Install several
    // times.
    m_Collector.collector().Store().Clear();
    // The quotes enclose the whole argument because the log's file name contains a space.
    return RunInstaller(m_Program, L"-silent \"-log=" + LogPath() + L"\" " + arguments);
  }
  std::wstring LogPath() const { return m_Dir.file(L"silent run.log"); }
  std::string Log() const { return ReadText(LogPath()); }

  // Counts the records that contain the name as a complete JSON string. With the quotes included,
  // a longer text that merely contains the name does not match; a record that has it twice counts
  // once.
  size_t Records(const char* name) {
    const std::string quoted = std::string("\"") + name + "\"";
    size_t count = 0;
    for (const collector::StoredRecord& record : m_Collector.collector().Store().All())
      count += record.json.find(quoted) != std::string::npos;
    return count;
  }

  devserver::Server m_Server;
  collector::LoopbackCollector m_Collector;
  zvtest::TempDir m_Dir{L"zv-silent"};
  std::wstring m_Program;
};

TEST_F(Silent, InstallsIntoTheGivenFolderWithoutAWindowOrTheProduct) {
  // The test creates neither "silent target" nor the folder below it, so the run has to make both
  // levels. The space checks that the path survives quoting.
  const std::wstring folder = m_Dir.path() + L"\\silent target\\DIDUDOvevav";
  // The password serves only the log checks below: it must appear there as *** and nowhere in
  // clear.
  const RunResult run = Install(L"\"-instdir=" + folder + L"\" -dsc=false -language=1 -ProxyPassword=hunter2");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(run.sawWindow);
  for (const wchar_t* name : {L"ZelvanPDF.exe", L"uninst.ep", L"config.ini", L"set.ini"})
    EXPECT_TRUE(Exists(folder + L"\\" + name)) << Utils::WideToUtf8(name);
  // The downloaded package must be gone from the folder after the installation.
  EXPECT_FALSE(Exists(folder + L"\\__Package_VARAruzaz.exe"));
  // -language=1 reached the package as -inslang="zh-CN".
  EXPECT_NE(ReadText(folder + L"\\config.ini").find("Language=zh-CN"), std::string::npos);
  EXPECT_EQ(RecordedInstallPath(), folder);
  EXPECT_EQ(FindProcess(L"ZelvanPDF.exe"), 0u) << "the product started without -launch=true";
  // The window's reports, in the window's order, sent by the final flush.
  for (const char* name : {u8"下载器启动", u8"开始下载大包", u8"大包下载完毕", u8"安装成功"})
    EXPECT_EQ(Records(name), 1u) << name;
  EXPECT_EQ(Records(u8"安装失败原因") + Records(u8"下载失败原因"), 0u);

  const std::string log = Log();
  EXPECT_NE(log.find("unattended run"), std::string::npos) << log;
  EXPECT_NE(log.find("-dsc=false -language=1 -ProxyPassword=***"), std::string::npos) << log;
  EXPECT_NE(log.find("desktop shortcut 0, quick launch 1, language \"zh-CN\""), std::string::npos) << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  EXPECT_NE(log.find("setting DownloadUrl=" + m_Server.RedirectUrl()), std::string::npos);
  EXPECT_NE(log.find("event 2003"), std::string::npos);
  EXPECT_NE(log.find("(CDownloadInstaller::OnInstallEvent)"), std::string::npos) << "the debugger's lines";
  // Compares the tail of the log, the 31 characters of this line with its line end, so nothing may
  // be logged after the result.
  EXPECT_EQ(log.substr(log.size() - std::string("result: exit code 0 (success)\r\n").size()),
            "result: exit code 0 (success)\r\n");
}

// A recorded installation is installed over in its folder, after its uninstaller ran
// from the copy, as the window's "原路径覆盖安装" does; -launch=true then starts the product.
TEST_F(Silent, InstallsOverThePreviousInstallationAndLaunchesOnRequest) {
  const std::wstring previous = m_Dir.path() + L"\\earlier install";
  ASSERT_TRUE(CreateDirectoryW(previous.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(SampleProgram(L"zv-uninstaller.exe").c_str(), (previous + L"\\uninst.ep").c_str(), FALSE));
  // The sample uninstaller removes the product's files, this one among them.
  WriteBytes(previous + L"\\config.ini", "[Install]\r\nLanguage=from the earlier installation\r\n");
  // The run below gets no -instdir, so the folder can come only from this record.
  ASSERT_TRUE(WriteRegistryString(L"InstallPath", previous));

  const RunResult run = Install(L"-launch=true");
  EXPECT_EQ(run.exitCode, 0u) << Log();
  EXPECT_FALSE(run.sawWindow);
  // A missing file reads as empty and would pass here too; the check is only that the old text is
  // gone.
  EXPECT_EQ(ReadText(previous + L"\\config.ini").find("earlier"), std::string::npos) << "the uninstaller did not run";
  EXPECT_TRUE(Exists(previous + L"\\ZelvanPDF.exe"));
  EXPECT_EQ(RecordedInstallPath(), previous);
  DWORD product = 0;
  // The product may appear after the installer has ended, so it is looked for up to 200 times, 50
  // ms apart: about 10 seconds.
  for (int i = 0; i < 200 && !(product = FindProcess(L"ZelvanPDF.exe")); ++i) Sleep(50);
  EXPECT_NE(product, 0u) << "the product did not start";
  EXPECT_NE(Log().find("event 5003"), std::string::npos);
}

TEST_F(Silent, EndsWithTheCodeOfEachFailure) {
  const std::wstring smallDisk = Utils::GetEnv(L"ZV_SMALL_DISK");
  const std::wstring readOnly = Utils::GetEnv(L"ZV_READONLY_DISK");
  ASSERT_FALSE(smallDisk.empty() || readOnly.empty()) << "run the test through cmake/with-test-disks.sh";
  struct Case {
    const char* name;
    std::string downloadUrl;   // empty: the signed package
    std::wstring folder;
    const char* script;        // package-script.txt in the folder, or null
    DWORD exitCode;
    const char* logged;        // in the log's result line
    bool downloads;            // the package was asked for
    const char* failureReport;  // at the collector, or null
    const char* package;
  };
  const std::wstring base = m_Dir.path() + L"\\failures";
  ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
  const std::string redirect = m_Server.RedirectUrl();
  const Case cases[] = {
      {"wrong digest", redirect + "?wrong_digest=1", base + L"\\digest", nullptr, 2, "download failed", true,
       u8"下载失败原因", "zv-package.exe"},
      {"unsigned package", "", base + L"\\unsigned", nullptr, 3, "signature refused", true, u8"安装失败原因", "zv-package-unsigned.exe"},
      {"other publisher", "", base + L"\\other", nullptr, 3, "signature refused", true, u8"安装失败原因", "zv-package-other-signer.exe"},
      {"package fails", "", base + L"\\fails", "print Error=scripted failure\nexit 1\n", 4, "package failed", true,
       u8"安装失败原因", "zv-package.exe"},
      {"disk full", "", smallDisk + L"\\DIDUDOvevav", nullptr, 5, "disk full", false, nullptr, "zv-package.exe"},
      {"no rights", "", readOnly + L"\\已有 文件夹\\DIDUDOvevav", nullptr, 6, "no rights", false, nullptr, "zv-package.exe"},
      {"relative folder", "", L"relative\\DIDUDOvevav", nullptr, 1, "bad command line", false, nullptr, "zv-package.exe"},
      // A device name at any level: Wine would make the folder, Windows opens the device.
      {"device name", "", base + L"\\con\\DIDUDOvevav", nullptr, 6, "no rights", false, nullptr, "zv-package.exe"},
      {"device name with an extension", "", base + L"\\x\\Lpt3.log \\DIDUDOvevav", nullptr, 6, "no rights", false, nullptr,
       "zv-package.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(m_Server.SelectPackage(c.package));
    WriteSettings(c.downloadUrl.empty() ? redirect : c.downloadUrl);
    if (c.script) {
      ASSERT_TRUE(CreateDirectoryW(c.folder.c_str(), nullptr));
      WriteBytes(c.folder + L"\\package-script.txt", c.script);
    }
    m_Server.ClearRequests();
    const RunResult run = Install(L"\"-instdir=" + c.folder + L"\"");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_FALSE(run.sawWindow);
    EXPECT_EQ(RecordedInstallPath(), L"");
    EXPECT_FALSE(Exists(c.folder + L"\\ZelvanPDF.exe"));
    EXPECT_FALSE(Exists(c.folder + L"\\__Package_VARAruzaz.exe"));
    EXPECT_EQ(m_Server.CountRequests("GET", "/pkg/") > 0, c.downloads);
    EXPECT_EQ(Records(u8"安装成功"), 0u);
    if (c.failureReport) {
      EXPECT_GE(Records(c.failureReport), 1u);
    }
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("(") + c.logged + ")\r\n"), std::string::npos) << log;
    if (c.script) {
      EXPECT_NE(log.find("scripted failure"), std::string::npos) << log;
    }
  }
}

// A profile and an install folder named in scripts outside the system's ANSI code page
// (Korean and Arabic are outside both 1252 and 936): the download, its part files, the
// digest's read, the temporary folder and the package all take the wide paths. The test
// runs once per code page (installer_silent_test in a C locale, code page 1252,
// installer_silent_cp936_test in zh_CN; ZV_EXPECT_ACP names the one expected).
TEST_F(Silent, InstallsWithFoldersOutsideTheCodePage) {
  const std::wstring expected = Utils::GetEnv(L"ZV_EXPECT_ACP");
  if (!expected.empty()) {
    ASSERT_EQ(std::to_wstring(GetACP()), expected) << "Wine did not take the locale's code page";
  }
  const std::wstring profile = m_Dir.path() + L"\\한글 عربي 用户";
  const std::wstring temp = profile + L"\\AppData\\Local\\Temp";
  const std::wstring appData = profile + L"\\AppData\\Roaming";
  for (const std::wstring& level : {profile, profile + L"\\AppData", profile + L"\\AppData\\Local", temp, appData})
    ASSERT_TRUE(CreateDirectoryW(level.c_str(), nullptr)) << Utils::WideToUtf8(level);
  struct Saved {
    const wchar_t* name;
    std::wstring value;
  };
  std::vector<Saved> saved;
  for (const wchar_t* name : {L"TEMP", L"TMP", L"APPDATA", L"USERPROFILE", L"LOCALAPPDATA"})
    saved.push_back({name, Utils::GetEnv(name)});
  Utils::SetEnv(L"TEMP", temp);
  Utils::SetEnv(L"TMP", temp);
  Utils::SetEnv(L"APPDATA", appData);
  Utils::SetEnv(L"USERPROFILE", profile);
  Utils::SetEnv(L"LOCALAPPDATA", profile + L"\\AppData\\Local");

  const std::wstring folder = profile + L"\\설치 مجلد\\DIDUDOvevav";
  const RunResult run = Install(L"\"-instdir=" + folder + L"\" -dsc=false");
  const std::string log = Log();
  EXPECT_EQ(run.exitCode, 0u) << log;
  for (const wchar_t* name : {L"ZelvanPDF.exe", L"uninst.ep", L"set.ini"})
    EXPECT_TRUE(Exists(folder + L"\\" + name)) << Utils::WideToUtf8(name) << "\n" << log;
  EXPECT_FALSE(Exists(folder + L"\\__Package_VARAruzaz.exe"));
  EXPECT_EQ(RecordedInstallPath(), folder);

  // A folder ending in a backslash reaches the package whole, with the switches after it.
  SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);  // a fresh install, not one over the first
  const std::wstring plain = m_Dir.path() + L"\\trailing\\DIDUDOvevav";
  const RunResult trailing = Install(L"\"-instdir=" + plain + L"\\\\\" -dsc=false");
  const std::wstring trailingRecord = RecordedInstallPath();
  for (const Saved& variable : saved) Utils::SetEnv(variable.name, variable.value);
  EXPECT_EQ(trailing.exitCode, 0u) << Log();
  EXPECT_TRUE(Exists(plain + L"\\ZelvanPDF.exe"));
  EXPECT_NE(trailingRecord.find(plain), std::wstring::npos) << Utils::WideToUtf8(trailingRecord);
}

// How the package ends decides the code: without a terminal status its exit code does;
// what it leaves running holds neither the run nor its code.
TEST_F(Silent, EndsWithThePackagesOutcomeAndDoesNotWaitForWhatItLeavesRunning) {
  struct Case {
    const char* name;
    const char* script;
    DWORD exitCode;
    const char* report;   // at the collector
    const char* logged;   // in the log
    bool lingers;         // a program of the package is left running
  };
  const Case cases[] = {
      {"crash before any state", "print Encode=UTF8\nprint Progress=0.3\ncrash\n", 4, u8"安装失败原因",
       u8"退出码 0xC0000005", false},
      {"failing exit without status", "exit 5\n", 4, u8"安装失败原因", u8"退出码 5", false},
      {"success exit without status, restart needed", "exit 3010\n", 0, u8"安装成功", "event 2003", false},
      {"lingers a minute after success", "run\nsleep 60000\n", 0, u8"安装成功", "event 2003", true},
      {"a program it started holds its output", "print Progress=0.5\nchild 60000\nexit 0\n", 0, u8"安装成功",
       "event 2003", true},
  };
  const std::wstring base = m_Dir.path() + L"\\outcomes";
  ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    const std::wstring folder = base + L"\\" + std::to_wstring(++n);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    WriteBytes(folder + L"\\package-script.txt", c.script);
    const DWORD start = GetTickCount();
    const RunResult run = Install(L"\"-instdir=" + folder + L"\"");
    const DWORD elapsed = GetTickCount() - start;
    const bool lingering = FindProcess(L"__Package_VARAruzaz.exe") != 0;
    // Not ended by the installer: the test ends it.
    while (DWORD left = FindProcess(L"__Package_VARAruzaz.exe")) {
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, left);
      if (!process) break;
      TerminateProcess(process, 0);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << Log();
    EXPECT_FALSE(run.sawWindow);
    EXPECT_EQ(lingering, c.lingers);
    // The package's minute is far off: the run ended with its status, within seconds.
    EXPECT_LT(elapsed, 40000u);
    EXPECT_GE(Records(c.report), 1u);
    EXPECT_EQ(Records(c.exitCode == 0 ? u8"安装失败原因" : u8"安装成功"), 0u);
    if (c.exitCode != 0) {
      EXPECT_EQ(RecordedInstallPath(), L"");
    }
    const std::string log = Log();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find(c.exitCode == 0 ? "(success)\r\n" : "(package failed)\r\n"), std::string::npos) << log;
  }
}

// A package writing CR LF installs as one writing LF: the registry record, set.ini and
// the product's start take its values without a CR.
TEST_F(Silent, CrLfOutputInstallsAndStartsTheProduct) {
  const std::wstring folder = m_Dir.path() + L"\\crlf target\\DIDUDOvevav";
  ASSERT_TRUE(CreateDirectoryW((m_Dir.path() + L"\\crlf target").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  WriteBytes(folder + L"\\package-script.txt", "crlf\nrun\n");
  const RunResult run = Install(L"\"-instdir=" + folder + L"\" -launch=true");
  EXPECT_EQ(run.exitCode, 0u) << Log();
  EXPECT_EQ(RecordedInstallPath(), folder);
  EXPECT_TRUE(Exists(folder + L"\\set.ini"));
  EXPECT_FALSE(Exists(folder + L"\r\\set.ini"));
  DWORD product = 0;
  for (int i = 0; i < 200 && !(product = FindProcess(L"ZelvanPDF.exe")); ++i) Sleep(50);
  EXPECT_NE(product, 0u) << "the product did not start: " << Log();
}

// The uninstaller of the recorded installation fails: nothing is downloaded.
TEST_F(Silent, EndsWithSevenWhenThePreviousInstallationCannotBeRemoved) {
  const std::wstring previous = m_Dir.path() + L"\\stuck install";
  ASSERT_TRUE(CreateDirectoryW(previous.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(SampleProgram(L"zv-uninstaller.exe").c_str(), (previous + L"\\uninst.ep").c_str(), FALSE));
  // Makes the sample uninstaller report a failure.
  WriteBytes(previous + L"\\uninstall-script.txt", "print State=Fail\n");
  ASSERT_TRUE(WriteRegistryString(L"InstallPath", previous));

  const RunResult run = Install(L"");
  EXPECT_EQ(run.exitCode, 7u) << Log();
  EXPECT_FALSE(run.sawWindow);
  // The server is new in this test, so the count starts at 0 without clearing.
  EXPECT_EQ(m_Server.CountRequests("GET", "/pkg/"), 0u);
  EXPECT_EQ(RecordedInstallPath(), previous);
  EXPECT_NE(Log().find("(uninstall failed)\r\n"), std::string::npos);

  // A process under the uninstaller copy's name: the request is refused at once.
  zvtest::TempDir elsewhere(L"zv-silent-copy");
  // The copy lies in a folder unrelated to the installation, so the refusal can rest only on the
  // process's name.
  const std::wstring copy = elsewhere.file(L"DIDUDOvevav_un_asa.exe");
  ASSERT_TRUE(CopyFileW(SampleProgram(L"zv-product.exe").c_str(), copy.c_str(), FALSE));
  std::wstring line = L"\"" + copy + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const RunResult refused = Install(L"\"-instdir=" + m_Dir.path() + L"\\while running\"");
  TerminateProcess(pi.hProcess, 0);
  // Waits for the end so that the file is no longer in use when its folder's object is destroyed.
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(refused.exitCode, 7u) << Log();
  // Nothing was cleared in between, so this covers both runs.
  EXPECT_EQ(m_Server.CountRequests("GET", "/pkg/"), 0u);
  EXPECT_NE(Log().find("uninstaller is running"), std::string::npos);
}

// Without -log= the file is "ZelvanPDF_installer.log" in the temporary folder, the run
// before kept as ".1", in window runs too; "-log=" writes none.
TEST_F(Silent, LogsToTheTemporaryFolderByDefault) {
  wchar_t temp[MAX_PATH + 1] = {};
  // The path returned ends with a backslash, so the file name is appended directly.
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
  const std::wstring path = std::wstring(temp) + L"ZelvanPDF_installer.log";
  // This folder outlives the test. Leftovers are removed first, so the files read below can come
  // only from the runs here.
  DeleteFileW(path.c_str());
  DeleteFileW((path + L".1").c_str());

  // RunInstaller is called directly because Install would add a -log= argument. The relative
  // folder ends each run early with code 1, and its name shows later which run wrote which file.
  EXPECT_EQ(RunInstaller(m_Program, L"-silent -instdir=first").exitCode, 1u);
  EXPECT_EQ(RunInstaller(m_Program, L"-silent -instdir=second").exitCode, 1u);
  const std::string previous = ReadText(path + L".1");
  const std::string current = ReadText(path);
  EXPECT_NE(previous.find("-instdir=first"), std::string::npos) << previous;
  EXPECT_NE(current.find("-instdir=second"), std::string::npos) << current;
  EXPECT_NE(current.find("result: exit code 1 (bad command line)"), std::string::npos) << current;

  // A window run: the page opens, the system's close ends it.
  SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
  std::wstring line = L"\"" + m_Program + L"\" -isenableappsensors=false";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  HWND window = nullptr;
  // Waits up to 400 times 50 ms, 20 seconds, for a visible "MainWnd" window that belongs to this
  // child; windows of that class from other processes are passed over.
  for (int i = 0; i < 400 && !window; ++i) {
    Sleep(50);
    for (HWND w = FindWindowW(L"MainWnd", nullptr); w && !window; w = FindWindowExW(nullptr, w, L"MainWnd", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pi.dwProcessId && IsWindowVisible(w)) window = w;
    }
  }
  EXPECT_NE(window, nullptr);
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  const std::string windowRun = ReadText(path);
  EXPECT_NE(windowRun.find("window run"), std::string::npos) << windowRun;
  EXPECT_NE(windowRun.find("result: exit code 0 (the window was closed)"), std::string::npos) << windowRun;
  // The window run moved the logs on by one: the second run is now in ".1", and the first is no
  // longer kept there.
  EXPECT_NE(ReadText(path + L".1").find("-instdir=second"), std::string::npos);

  // Removed so that the file's absence after the next run shows that an empty -log= wrote nothing.
  DeleteFileW(path.c_str());
  EXPECT_EQ(RunInstaller(m_Program, L"-silent -instdir=third -log=").exitCode, 1u);
  EXPECT_FALSE(Exists(path));
  // A log that cannot be opened changes nothing else.
  const std::wstring unopenable = m_Dir.file(L"no such folder\\x.log");
  // Code 1 comes from the relative folder, as in the runs above, and not from the log.
  EXPECT_EQ(RunInstaller(m_Program, L"-silent -instdir=fourth \"-log=" + unopenable + L"\"").exitCode, 1u);
  EXPECT_FALSE(Exists(unopenable));
}

// A second installer leaves the running one's log file alone.
TEST_F(Silent, EndsWithMinusOneWhileAnotherRunsAndKeepsItsLog) {
  // This process holds the lock until the end of the test, so the installer started below finds it
  // taken.
  InstanceGuard other;
  other.TryAcquire();
  ASSERT_NE(other.m_Mutex, nullptr);
  // Install passes this same path as -log=, so a run that opened or rotated its log before
  // checking the lock would change the text or leave a ".1".
  WriteBytes(LogPath(), "the running installer's log\r\n");
  const RunResult run = Install(L"");
  // This is -1 as an unsigned DWORD.
  EXPECT_EQ(run.exitCode, 0xFFFFFFFFu);
  EXPECT_FALSE(run.sawWindow);
  EXPECT_EQ(Log(), "the running installer's log\r\n");
  EXPECT_FALSE(Exists(LogPath() + L".1"));
}

}  // namespace

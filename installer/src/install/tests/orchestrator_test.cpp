// Whole jobs: the previous installation's uninstaller, the download from the loopback
// development server and the signed sample package, chained by the orchestrator.
#include "app/settings.h"
#include "devserver/devserver.h"
#include "install/child_process.h"
#include "install/download_installer.h"
#include "install/installer.h"
#include "install/locations.h"
#include "event_recorder.h"
#include "sample_package.h"
#include "base/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using zvtest::Event;

namespace {

constexpr int kJobMs = 60000;
const std::vector<int> kJobEnds = {2003, 2004, 1004, 5004, 5005};

class Orchestrator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Server.AddPackageFile(zvtest::SampleProgram(L"zv-package.exe"), "zv-package.exe"));
    ASSERT_TRUE(m_Server.Start());
    m_Url = Utils::Utf8ToWide(m_Server.RedirectUrl());
    m_SavedType = Settings().m_DownloadType;
    m_SavedInstCmd = Settings().m_InstCmd;
    Settings().m_DownloadType = 1;
    Settings().m_InstCmd.clear();
    CDownloadInstaller::s_LastPackagePath.clear();
  }
  void TearDown() override {
    // The uninstaller copies and, when nothing else is in them, their folders.
    const std::wstring temp = TempDir();
    for (int suffix = 0; suffix < 32; ++suffix) {
      const std::wstring folder = temp.substr(0, temp.size() - 1) + (suffix ? L"." + std::to_wstring(suffix) : L"");
      DeleteFileW((folder + kUninstallerCopyName).c_str());
      RemoveDirectoryW(folder.c_str());
    }
    Settings().m_DownloadType = m_SavedType;
    Settings().m_InstCmd = m_SavedInstCmd;
  }

  static size_t IndexOf(const std::vector<int>& codes, int code) {
    return static_cast<size_t>(std::find(codes.begin(), codes.end(), code) - codes.begin());
  }

  devserver::Server m_Server;
  zvtest::TempDir m_Root{L"zv-job"};
  zvtest::EventRecorder m_Events;
  std::wstring m_Url;
  int m_SavedType = 1;
  std::wstring m_SavedInstCmd;
};

TEST_F(Orchestrator, UninstallDownloadInstall) {
  // A previous installation with the sample uninstaller as its "uninst.ep".
  const std::wstring previous = m_Root.path() + L"\\旧 安装";
  ASSERT_TRUE(CreateDirectoryW(previous.c_str(), nullptr));
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller.exe"), previous + L"\\uninst.ep"));
  zvtest::WriteBytes(previous + L"\\ZelvanPDF.exe", "old");

  // The downloaders hand the package path to the C run time in the ANSI code page: on
  // the Chinese systems the product is made for it holds Chinese folder names, in the
  // test prefix (code page 1252) it does not, so the download folders here have blanks
  // only. The runner tests cover Chinese install folders.
  const std::wstring dir = m_Root.path() + L"\\new install\\DIDUDOvevav";
  zvtest::LogCapture log;
  {
    CDownloadInstaller job(m_Events.Callback());
    job.Init(m_Url, previous + L"\\uninst.ep", dir, true, false, true, false, L"zh-TW");
    job.Start();
    ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  }
  const std::vector<int> codes = m_Events.Codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 2003) << testing::PrintToString(m_Events.Events());
  // The uninstaller ran from its copy before anything was downloaded.
  EXPECT_EQ(codes.front(), 5002);
  EXPECT_LT(IndexOf(codes, 5003), IndexOf(codes, 1001));
  EXPECT_FALSE(Utils::FileExists(previous + L"\\ZelvanPDF.exe"));
  EXPECT_TRUE(Utils::FileExists(TempDir() + kUninstallerCopyName));
  // The forwarded success reaches the owner before the runner it starts reports.
  EXPECT_LT(IndexOf(codes, 1003), IndexOf(codes, 2001));
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 2003), 1);

  EXPECT_TRUE(Utils::FileExists(dir + L"\\ZelvanPDF.exe"));
  EXPECT_FALSE(Utils::FileExists(dir + kPackageFileName)) << "the package file is deleted after the job";
  for (const wchar_t* line : {L"DL_TYPE=1\r\n", L"UNIST_CODE_SUCCESS\r\n", L"DL_CODE_START\r\n",
                              L"DOWNLOAD_SUCCESS\r\n", L"DL_CODE_SUCCESS\r\n", L"IST_CODE_START\r\n",
                              L"INSTALL_SUCCESS\r\n"}) {
    SCOPED_TRACE(Utils::WideToUtf8(line));
    EXPECT_TRUE(log.contains(line));
  }
}

TEST_F(Orchestrator, EveryDownloaderKindCompletesAJob) {
  for (int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    Settings().m_DownloadType = type;
    m_Events.Clear();
    const std::wstring dir = m_Root.path() + L"\\type " + std::to_wstring(type) + L"\\DIDUDOvevav";
    zvtest::LogCapture log;
    {
      CDownloadInstaller job(m_Events.Callback());
      job.Init(m_Url, L"", dir, true, true, true, false, L"");
      job.Start();
      ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
    }
    EXPECT_EQ(m_Events.Codes().back(), 2003) << testing::PrintToString(m_Events.Events());
    EXPECT_TRUE(log.contains(L"DL_TYPE=" + std::to_wstring(type) + L"\r\n"));
    EXPECT_TRUE(Utils::FileExists(dir + L"\\ZelvanPDF.exe"));
    EXPECT_FALSE(Utils::FileExists(dir + kPackageFileName));
  }
}

TEST_F(Orchestrator, SecondStartAfterAFailedDownloadReusesTheDownloader) {
  devserver::Faults failing;
  failing.status = 500;
  m_Server.SetFaults("zv-package.exe", failing);

  const std::wstring first = m_Root.path() + L"\\first try\\DIDUDOvevav";
  const std::wstring second = m_Root.path() + L"\\second try\\DIDUDOvevav";
  auto owned = std::make_unique<CDownloadInstaller>(m_Events.Callback());
  CDownloadInstaller& job = *owned;
  // No previous installation: an uninstaller path that does not exist is skipped.
  job.Init(m_Url, m_Root.path() + L"\\无\\uninst.ep", first, true, true, true, false, L"");
  job.Start();
  ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  EXPECT_EQ(m_Events.Codes().front(), 1001);
  EXPECT_EQ(m_Events.Codes().back(), 1004);
  EXPECT_TRUE(Utils::FileExists(first)) << "DL_CODE_START makes the folder, parents included";
  CDownloader* downloader = job.m_Downloader.get();
  ASSERT_NE(downloader, nullptr);

  // The owner hears of the failure before the orchestrator's own reaction (deleting the
  // package) has run on the downloader's thread; a window reacts to a posted message,
  // later than that. Give the reaction that time before the next request.
  Sleep(300);
  m_Server.SetFaults("zv-package.exe", devserver::Faults());
  m_Events.Clear();
  job.Init(m_Url, L"", second, true, true, true, false, L"");
  job.Start();
  ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  EXPECT_EQ(job.m_Downloader.get(), downloader);
  owned.reset();  // waits for the runner, whose reaction to its last event deletes the package
  EXPECT_EQ(m_Events.Codes().back(), 2003) << testing::PrintToString(m_Events.Events());
  // The reused downloader still saves to the first folder; the package installs into
  // the folder of the new request, and the package file is gone from both.
  EXPECT_TRUE(Utils::FileExists(second + L"\\ZelvanPDF.exe"));
  EXPECT_FALSE(Utils::FileExists(first + L"\\ZelvanPDF.exe"));
  EXPECT_FALSE(Utils::FileExists(first + kPackageFileName));
  EXPECT_FALSE(Utils::FileExists(second + kPackageFileName));
}

TEST_F(Orchestrator, UninstallFailureEndsTheJobBeforeAnyDownload) {
  const std::wstring previous = m_Root.path() + L"\\旧 安装";
  ASSERT_TRUE(CreateDirectoryW(previous.c_str(), nullptr));
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller.exe"), previous + L"\\uninst.ep"));
  zvtest::WriteBytes(previous + L"\\uninstall-script.txt", "print State=Fail\n");
  {
    CDownloadInstaller job(m_Events.Callback());
    job.Init(m_Url, previous + L"\\uninst.ep", m_Root.path() + L"\\new\\DIDUDOvevav", true, true, true, false, L"");
    job.Start();
    ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  }
  EXPECT_EQ(m_Events.Events().back(), (Event{5005, 0.0, L"安装包卸载失败"}));
  EXPECT_EQ(m_Server.CountRequests("", "/"), 0u);
}

TEST_F(Orchestrator, OwnerDestroysTheJobAsSoonAsItEnds) {
  // The owner may destroy the job the moment it hears the last event, while the
  // orchestrator's own reaction to that event still runs on the runner's worker.
  const std::wstring dir = m_Root.path() + L"\\closing\\DIDUDOvevav";
  std::atomic<bool> destroying{false};
  CDownloadInstaller* raw = nullptr;
  DownloadCallback record = m_Events.Callback();
  auto job = std::make_unique<CDownloadInstaller>([&](int code, double value, const wchar_t* text) {
    record(code, value, text);
    if (code != 2003) return;
    for (int i = 0; i < 2000 && !destroying; ++i) Sleep(5);
    // The reaction goes on once the destructor has let go of the downloader and is at
    // the runner (or after a second, when it waits for the runner first).
    for (int i = 0; i < 200 && (raw->m_Downloader || raw->m_Installer); ++i) Sleep(5);
  });
  raw = job.get();
  job->Init(m_Url, L"", dir, true, true, true, false, L"");
  job->Start();
  ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  destroying = true;
  job.reset();
  EXPECT_EQ(m_Events.Codes().back(), 2003) << testing::PrintToString(m_Events.Events());
  EXPECT_TRUE(Utils::FileExists(dir + L"\\ZelvanPDF.exe"));
  EXPECT_FALSE(Utils::FileExists(dir + kPackageFileName));
}

TEST_F(Orchestrator, PackageThatGoesOnPrintingAfterItsEndStillEndsTheJob) {
  // The reaction to the package's success waits for it to end; far more output than a
  // pipe holds follows that success.
  const std::wstring script = m_Root.path() + L"\\talkative.txt";
  std::string lines = "run\n";
  for (int i = 0; i < 200; ++i) lines += "print Message=" + std::string(1000, 'm') + "\n";
  zvtest::WriteBytes(script, lines);
  Settings().m_InstCmd = L"-script=\"" + script + L"\"";
  const std::wstring dir = m_Root.path() + L"\\talkative\\DIDUDOvevav";
  CDownloadInstaller job(m_Events.Callback());
  job.Init(m_Url, L"", dir, true, true, true, false, L"");
  job.Start();
  ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  ASSERT_EQ(m_Events.Codes().back(), 2003) << testing::PrintToString(m_Events.Events());
  const bool ended = WaitForSingleObject(job.m_Installer->m_Thread->m_Handle, 30000) == WAIT_OBJECT_0;
  EXPECT_TRUE(ended) << "the package and the job wait for each other";
  if (!ended) TerminateProcess(job.m_Installer->m_Process->m_ProcessInfo.process, 1);
  job.m_Installer->m_Thread->Join();
  EXPECT_FALSE(Utils::FileExists(dir + kPackageFileName));
}

TEST_F(Orchestrator, DestructionLetsGoOfTheDownloaderFirst) {
  // Destroyed while the uninstaller still runs: its success finds no downloader left to
  // start, and once the destructor has returned no part of the job reports any more.
  const std::wstring previous = m_Root.path() + L"\\旧 安装";
  ASSERT_TRUE(CreateDirectoryW(previous.c_str(), nullptr));
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller.exe"), previous + L"\\uninst.ep"));
  zvtest::WriteBytes(previous + L"\\uninstall-script.txt", "sleep 1000\nprint State=Success\n");
  {
    CDownloadInstaller job(m_Events.Callback());
    job.Init(m_Url, previous + L"\\uninst.ep", m_Root.path() + L"\\new\\DIDUDOvevav", true, true, true, false, L"");
    job.Start();
    ASSERT_TRUE(m_Events.WaitFor({5002}, kJobMs));
  }
  const std::vector<Event> events = m_Events.Events();
  EXPECT_EQ(events.back(), (Event{5003, 0.0, L""})) << testing::PrintToString(events);
  Sleep(200);
  EXPECT_EQ(m_Events.Events(), events);
  EXPECT_EQ(m_Server.CountRequests("", "/"), 0u);
}

TEST_F(Orchestrator, RetryRestartsTheSameDownloader) {
  // Every address carries a digest that is not the file's: the first mismatch asks for
  // a retry, the second fails the download.
  devserver::Faults faults;
  faults.wrongDigest = true;
  m_Server.SetFaults("zv-package.exe", faults);
  const std::wstring dir = m_Root.path() + L"\\retry\\DIDUDOvevav";
  {
    CDownloadInstaller job(m_Events.Callback());
    job.Init(m_Url, L"", dir, true, true, true, false, L"");
    job.Start();
    ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  }
  const std::vector<int> codes = m_Events.Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 1005), 1) << testing::PrintToString(m_Events.Events());
  EXPECT_EQ(codes.back(), 1004);
  EXPECT_LT(IndexOf(codes, 1005), codes.size() - 1);
  EXPECT_GE(m_Server.CountRequests("GET", "/pkg/"), 2u);
  EXPECT_FALSE(Utils::FileExists(dir + kPackageFileName));
}

// A user whose temporary folder has Chinese characters and blanks in its name (a Chinese
// user name does that): the uninstaller copy goes there and runs from there.
TEST_F(Orchestrator, TemporaryFolderWithChineseAndBlanks) {
  const std::wstring temp = m_Root.path() + L"\\用户 临时\\文件 夹";
  ASSERT_TRUE(CreateFolderTree(temp));
  struct TempVariables {
    std::wstring tmp = Utils::GetEnv(L"TMP"), temp = Utils::GetEnv(L"TEMP");
    ~TempVariables() {
      Utils::SetEnv(L"TMP", tmp);
      Utils::SetEnv(L"TEMP", temp);
    }
  } saved;
  ASSERT_TRUE(Utils::SetEnv(L"TMP", temp) && Utils::SetEnv(L"TEMP", temp));
  ASSERT_EQ(TempDir(), temp + L"\\" + kTempFolderName);
  // TempDir made the folder; the copy goes to a folder the job makes itself.
  ASSERT_TRUE(RemoveDirectoryW((temp + L"\\" + kTempFolderName).c_str()));

  const std::wstring previous = m_Root.path() + L"\\旧 安装";
  ASSERT_TRUE(CreateDirectoryW(previous.c_str(), nullptr));
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller.exe"), previous + L"\\uninst.ep"));
  zvtest::WriteBytes(previous + L"\\ZelvanPDF.exe", "old");
  const std::wstring dir = m_Root.path() + L"\\new install\\DIDUDOvevav";
  {
    CDownloadInstaller job(m_Events.Callback());
    job.Init(m_Url, previous + L"\\uninst.ep", dir, true, true, true, false, L"");
    job.Start();
    ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  }
  const std::vector<int> codes = m_Events.Codes();
  EXPECT_EQ(codes.back(), 2003) << testing::PrintToString(m_Events.Events());
  EXPECT_LT(IndexOf(codes, 5003), codes.size()) << "the uninstaller did not run from its copy";
  EXPECT_TRUE(Utils::FileExists(temp + L"\\" + kTempFolderName + kUninstallerCopyName));
  EXPECT_FALSE(Utils::FileExists(previous + L"\\ZelvanPDF.exe"));
  EXPECT_TRUE(Utils::FileExists(dir + L"\\ZelvanPDF.exe"));
}

// What is already at the copy's folder name is never used: a folder with a file planted
// at the copy's name, or a link to a folder of someone else's. The copy goes to a folder
// made for this run; when it cannot be made there, nothing runs.
TEST_F(Orchestrator, NothingPlantedAtTheCopysPlaceRuns) {
  const std::wstring temp = m_Root.path() + L"\\用户 临时";
  ASSERT_TRUE(CreateFolderTree(temp));
  struct TempVariables {
    std::wstring tmp = Utils::GetEnv(L"TMP"), temp = Utils::GetEnv(L"TEMP");
    ~TempVariables() {
      Utils::SetEnv(L"TMP", tmp);
      Utils::SetEnv(L"TEMP", temp);
    }
  } saved;
  ASSERT_TRUE(Utils::SetEnv(L"TMP", temp) && Utils::SetEnv(L"TEMP", temp));
  const std::wstring documented = temp + L"\\" + kTempFolderName;

  // The planted program: the sample uninstaller, signed, that would remove this folder.
  const std::wstring victim = m_Root.path() + L"\\别人的 文件夹";
  ASSERT_TRUE(CreateDirectoryW(victim.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(documented.c_str(), nullptr));
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller.exe"), documented + kUninstallerCopyName));

  const std::wstring previous = m_Root.path() + L"\\旧 安装";
  ASSERT_TRUE(CreateDirectoryW(previous.c_str(), nullptr));
  const std::wstring uninstaller = previous + L"\\uninst.ep";
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller.exe"), uninstaller));
  zvtest::WriteBytes(previous + L"\\ZelvanPDF.exe", "old");
  const std::wstring dir = m_Root.path() + L"\\new\\DIDUDOvevav";

  // The copy made to fail: what the record names cannot be copied (a folder; a locked
  // file does the same on Windows, but Wine lets this process read through its own lock).
  const std::wstring unreadable = previous + L"\\folder.ep";
  ASSERT_TRUE(CreateDirectoryW(unreadable.c_str(), nullptr));
  {
    {
      CDownloadInstaller job(m_Events.Callback());
      job.Init(m_Url, unreadable, dir, true, true, true, false, L"");
      job.Start();
      ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
    }
    EXPECT_EQ(m_Events.Events(), (std::vector<Event>{{5004, 1.0, L"可执行卸载文件不存在"}}));
    EXPECT_TRUE(Utils::FileExists(previous + L"\\ZelvanPDF.exe"));
    EXPECT_EQ(m_Server.CountRequests("", "/"), 0u);
  }

  // The documented name as a link to the other folder, with the planted program in it.
  ASSERT_TRUE(DeleteFileW((documented + kUninstallerCopyName).c_str()));
  ASSERT_TRUE(RemoveDirectoryW(documented.c_str()));
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller-unsigned.exe"), victim + kUninstallerCopyName));
  if (!CreateSymbolicLinkW(documented.substr(0, documented.size() - 1).c_str(), victim.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no directory links here, error " << GetLastError();
  const std::string planted = zvtest::ReadBytes(victim + kUninstallerCopyName);
  m_Events.Clear();
  {
    CDownloadInstaller job(m_Events.Callback());
    job.Init(m_Url, uninstaller, dir, true, true, true, false, L"");
    job.Start();
    ASSERT_TRUE(m_Events.WaitFor(kJobEnds, kJobMs));
  }
  EXPECT_EQ(m_Events.Codes().back(), 2003) << testing::PrintToString(m_Events.Events());
  EXPECT_FALSE(Utils::FileExists(previous + L"\\ZelvanPDF.exe")) << "the real uninstaller ran";
  EXPECT_EQ(zvtest::ReadBytes(victim + kUninstallerCopyName), planted) << "the copy went through the link";
  RemoveDirectoryW(documented.substr(0, documented.size() - 1).c_str());
}

}  // namespace

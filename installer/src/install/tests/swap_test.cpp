// The package that starts is the one that was verified: right after the check, another
// program tries to put a different file in the package's place.
#include "app/settings.h"
#include "install/installer.h"
#include "base/thread.h"
#include "event_recorder.h"
#include "sample_package.h"

#include <gtest/gtest.h>

extern void (*g_AfterPackageVerified)(const std::wstring& package);

namespace {

struct SwapAttempt {
  std::wstring replacement;
  bool tried = false;
  DWORD writeError = 0, replaceError = 0, deleteError = 0;
};
SwapAttempt g_Attempt;

void TrySwap(const std::wstring& package) {
  g_Attempt.tried = true;
  // Each way another program could change what runs: write into the file, put another
  // file in its place, delete it to make room for one.
  const HANDLE writer = CreateFileW(package.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  g_Attempt.writeError = writer == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  g_Attempt.replaceError = MoveFileExW(g_Attempt.replacement.c_str(), package.c_str(), MOVEFILE_REPLACE_EXISTING)
                               ? 0
                               : GetLastError();
  g_Attempt.deleteError = DeleteFileW(package.c_str()) ? 0 : GetLastError();
}

TEST(PackageSwap, TheVerifiedPackageIsTheOneThatRuns) {
  zvtest::TempDir root(L"zv-swap");
  const std::wstring package = root.path() + L"\\__Package_VARAruzaz.exe";
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-package.exe"), package));
  // A program that would show at once that it ran instead: the uninstaller, refusing
  // the package's command line.
  g_Attempt = SwapAttempt{};
  g_Attempt.replacement = root.path() + L"\\replacement.exe";
  ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-uninstaller-unsigned.exe"), g_Attempt.replacement));
  const std::string original = zvtest::ReadBytes(package);

  const std::wstring installDir = root.path() + L"\\安装\\DIDUDOvevav";
  const std::wstring savedInstCmd = Settings().m_InstCmd;
  Settings().m_InstCmd.clear();
  g_AfterPackageVerified = &TrySwap;
  zvtest::EventRecorder recorder;
  {
    CInstaller installer(recorder.Callback(), L"\"" + package + L"\"", installDir, true, false, true);
    installer.Start();
  }
  g_AfterPackageVerified = nullptr;
  Settings().m_InstCmd = savedInstCmd;

  ASSERT_TRUE(g_Attempt.tried);
  EXPECT_EQ(g_Attempt.writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // A rename over a file in use is refused with either code, depending on the system.
  EXPECT_TRUE(g_Attempt.replaceError == ERROR_SHARING_VIOLATION || g_Attempt.replaceError == ERROR_ACCESS_DENIED)
      << g_Attempt.replaceError;
  EXPECT_EQ(g_Attempt.deleteError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  const std::vector<int> codes = recorder.Codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), 2003) << "the verified package did not run to its end";
  EXPECT_TRUE(Utils::FileExists(installDir + L"\\ZelvanPDF.exe"));
  EXPECT_TRUE(zvtest::ReadBytes(package) == original) << "the package file was changed";
}

}  // namespace

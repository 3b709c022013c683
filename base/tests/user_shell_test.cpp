// The route by which the product and pages start: the desktop's shell only when it
// answered the whole lookup, and the log names the route taken.
#include "base/user_shell.h"
#include "test_support.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Utils::DesktopShellStep;
using Utils::ShellRoute;

TEST(UserShell, OnlyAWholeAnswerTakesTheDesktopRoute) {
  for (int step = 0; step <= static_cast<int>(DesktopShellStep::kAnswered); ++step) {
    const auto reached = static_cast<DesktopShellStep>(step);
    SCOPED_TRACE(Utils::WideToUtf8(Utils::DesktopShellStepName(reached)));
    EXPECT_EQ(Utils::ChooseShellRoute(reached),
              reached == DesktopShellStep::kAnswered ? ShellRoute::kDesktopShell : ShellRoute::kDirect);
  }
  Utils::ShellStartResult direct;
  direct.reached = DesktopShellStep::kFolderView;
  direct.error = long(0x80004002);
  direct.started = true;
  EXPECT_EQ(Utils::DescribeShellStart(direct), L"directly (no desktop shell: no folder view, 0x80004002)");
  Utils::ShellStartResult refused;
  refused.route = ShellRoute::kDesktopShell;
  refused.reached = DesktopShellStep::kAnswered;
  refused.error = long(0x80070002);
  EXPECT_EQ(Utils::DescribeShellStart(refused), L"through the desktop's shell: refused, 0x80070002");
}

#ifdef _WIN32
bool WaitForFile(const std::wstring& path) {
  for (int i = 0; i < 1000; ++i) {
    if (Utils::FileExists(path) && Utils::FileSize(path) > 0) return true;
    Sleep(10);
  }
  return false;
}

// A real start of a real program; what it writes shows that it ran and which process
// carried the start out: the variable set here reaches the program only when this
// process started it. In the test sessions the desktop's explorer answers the lookup
// (as on Windows), so the start must come from there, not from here.
TEST(UserShell, TheDesktopsProcessStartsTheProgram) {
  SetEnvironmentVariableW(L"ZV_SHELL_STARTER", L"the-installer");
  zvtest::TempDir dir(L"zv-user-shell");
  const std::wstring marker = dir.file(L"started.txt");
  zvtest::LogCapture log;
  Utils::ShellStart start;
  start.file = L"cmd.exe";
  start.arguments = L"/c echo [%ZV_SHELL_STARTER%]>\"" + marker + L"\"";
  start.show = SW_HIDE;
  const Utils::ShellStartResult result = Utils::StartAsUser(start);
  EXPECT_TRUE(result.started);
  ASSERT_TRUE(WaitForFile(marker));
  const std::string written = zvtest::ReadFile(marker);
  ASSERT_EQ(result.route, ShellRoute::kDesktopShell) << Utils::WideToUtf8(Utils::DescribeShellStart(result));
  EXPECT_EQ(result.reached, DesktopShellStep::kAnswered);
  EXPECT_EQ(written.find("[the-installer]"), std::string::npos) << written;
  EXPECT_TRUE(log.contains(L"\"cmd.exe\" through the desktop's shell (the user's rights)"));
}
#endif

}  // namespace

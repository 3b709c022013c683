#include "user_shell.h"

#include <cstdio>

namespace Utils {

ShellRoute ChooseShellRoute(DesktopShellStep reached) {
  return reached == DesktopShellStep::kAnswered ? ShellRoute::kDesktopShell : ShellRoute::kDirect;
}

const wchar_t* DesktopShellStepName(DesktopShellStep step) {
  switch (step) {
    case DesktopShellStep::kShellWindows: return L"shell windows";
    case DesktopShellStep::kDesktopWindow: return L"desktop window";
    case DesktopShellStep::kBrowser: return L"desktop browser";
    case DesktopShellStep::kActiveView: return L"active view";
    case DesktopShellStep::kBackground: return L"view background";
    case DesktopShellStep::kFolderView: return L"folder view";
    case DesktopShellStep::kApplication: return L"application";
    case DesktopShellStep::kShellDispatch: return L"shell dispatch";
    case DesktopShellStep::kAnswered: return L"answered";
  }
  return L"?";
}

std::wstring DescribeShellStart(const ShellStartResult& result) {
  wchar_t error[16];
  swprintf(error, sizeof error / sizeof error[0], L"0x%08lx", static_cast<unsigned long>(result.error));
  if (result.route == ShellRoute::kDesktopShell)
    return result.started ? L"through the desktop's shell (the user's rights)"
                          : std::wstring(L"through the desktop's shell: refused, ") + error;
  return std::wstring(L"directly (no desktop shell: no ") + DesktopShellStepName(result.reached) + L", " + error +
         L")" + (result.started ? L"" : L": failed");
}

}  // namespace Utils

// Starting the installed product, web pages and folders for the logged-on user. The
// installer runs as administrator; what ShellExecuteW starts from it runs so too, and
// then opens the user's documents with an administrator's rights. The desktop's own
// shell (the user's explorer, unelevated) is asked to start it instead: the shell
// windows' desktop entry, its browser's active view, that view's background object and
// its Application, whose ShellExecute the desktop's process carries out. Only where
// that desktop shell does not answer is the file started directly.
#pragma once

#include <string>

namespace Utils {

// How far the lookup of the desktop's shell got; kAnswered when every step answered.
enum class DesktopShellStep {
  kShellWindows,     // the shell windows object of the desktop's process
  kDesktopWindow,    // its desktop entry
  kBrowser,          // the desktop's top-level browser
  kActiveView,       // its active shell view
  kBackground,       // the view's background object
  kFolderView,       // as a folder view
  kApplication,      // its Application
  kShellDispatch,    // as the shell's dispatch object with ShellExecute
  kAnswered,
};

enum class ShellRoute { kDesktopShell, kDirect };

// The desktop's shell only when the whole lookup answered; a start that the desktop's
// shell refused is not repeated directly, since that would run it elevated after all.
ShellRoute ChooseShellRoute(DesktopShellStep reached);
const wchar_t* DesktopShellStepName(DesktopShellStep step);

struct ShellStart {
  std::wstring file;       // a program, a document, an address or a folder
  std::wstring arguments;  // empty for none
  std::wstring folder;     // working folder; empty for the default
  int show = 1;            // SW_ value
};

struct ShellStartResult {
  ShellRoute route = ShellRoute::kDirect;
  DesktopShellStep reached = DesktopShellStep::kShellWindows;
  long error = 0;  // HRESULT of the step that did not answer, or of the start
  bool started = false;
};

// The log's words for a result ("through the desktop's shell ...", "directly ...").
std::wstring DescribeShellStart(const ShellStartResult& result);

// Starts it by the route above and logs which one was taken (ZV_LOG). Any thread; COM
// is set up for the call when the thread has none.
ShellStartResult StartAsUser(const ShellStart& start);

}  // namespace Utils

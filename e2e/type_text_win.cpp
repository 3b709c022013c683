// Types text into the window that has the keyboard focus, as a person at the keyboard
// would, through SendInput:  zv-type-text.exe [-clear] <text>
// -clear first empties a single-line edit field (End, Shift+Home, Delete). Every
// character goes as a Unicode key stroke, so Chinese text arrives as typed whatever the
// keyboard layout; the events queue in order behind each other.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

INPUT Key(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

INPUT Character(wchar_t c, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = c;
  input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
  return input;
}

bool Send(std::vector<INPUT> inputs) {
  return SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

}  // namespace

int wmain() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return 1;
  std::vector<std::wstring> args(argv + 1, argv + count);
  LocalFree(argv);
  bool clear = false;
  if (!args.empty() && args[0] == L"-clear") {
    clear = true;
    args.erase(args.begin());
  }
  if (args.size() != 1) return 2;

  if (clear && !Send({Key(VK_END, false), Key(VK_END, true), Key(VK_SHIFT, false), Key(VK_HOME, false),
                      Key(VK_HOME, true), Key(VK_SHIFT, true), Key(VK_DELETE, false), Key(VK_DELETE, true)}))
    return 1;
  for (wchar_t c : args[0]) {
    if (!Send({Character(c, false), Character(c, true)})) return 1;
  }
  return 0;
}

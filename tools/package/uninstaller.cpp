// The sample uninstaller, installed as "uninst.ep": removes what the sample package
// installed in the folder named by "_?=" and reports with the uninstall protocol.
// A script "uninstall-script.txt" in that folder (script.h) replaces the plain run.
#include "resources.h"
#include "script.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::wstring g_Folder;

// /S -adminact=B -authorizationact=B -console=show _?=folder  ("_?=" last, unquoted)
bool ParseCommandLine(const std::wstring& raw) {
  const size_t at = raw.rfind(L" _?=");
  if (at == std::wstring::npos) return false;
  g_Folder = raw.substr(at + 4);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(raw.substr(0, at).c_str(), &count);
  if (!argv) return false;
  std::vector<std::wstring> args(argv, argv + count);
  LocalFree(argv);
  return !g_Folder.empty() && args.size() == 5 && args[1] == L"/S" &&
         args[2].compare(0, 10, L"-adminact=") == 0 && args[3].compare(0, 18, L"-authorizationact=") == 0 &&
         args[4] == L"-console=show";
}

int Uninstall() {
  Sample::Line(L"Progress=0.2");
  for (const wchar_t* name : {kProductFileName, L"config.ini", L"set.ini", L"uninst.ep"}) {
    const std::wstring path = g_Folder + L"\\" + name;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(path.c_str())) {
      Sample::Line(L"Error=cannot remove " + path);
      return 1;
    }
  }
  RemoveDirectoryW(g_Folder.c_str());  // only when nothing else is left in it
  Sample::WriteOut("Progress=1.0\nState=Success\n");
  return 0;
}

}  // namespace

int wmain() {
  if (Sample::LingerIfAsked()) return 0;
  const std::wstring raw = GetCommandLineW();
  if (!ParseCommandLine(raw)) {
    Sample::Line(L"Error=unexpected command line: " + raw);
    return 2;
  }
  const std::wstring script = g_Folder + L"\\uninstall-script.txt";
  if (GetFileAttributesW(script.c_str()) != INVALID_FILE_ATTRIBUTES) return Sample::RunScript(script, &Uninstall);
  return Uninstall();
}

// The sample installation package: installs a small product into the folder of its
// command line and reports on standard output with the status protocol. Switches after
// the fixed ones (from the installer's "InstCmd" setting):
//   -script=<file>    run that script instead of the plain installation (script.h);
//                     without it, "package-script.txt" beside the package when present,
//                     else in the install folder
//   -starturl=<url>   the "StartUrl=" to report
// A command line that is not of the installer's form is refused with "Error=".
// A payload block in the package file (payload.h) is extracted into the folder too.
#include "payload.h"
#include "resources.h"
#include "script.h"
#include "base/log.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

struct Options {
  std::wstring folder;
  std::wstring language;
  std::wstring script;
  std::wstring startUrl;
};
Options g_Options;

bool IsFlag(const std::wstring& argument, const std::wstring& key) {
  const std::wstring value = Sample::ArgumentValue(argument, key);
  return argument.size() > key.size() && (value == L"true" || value == L"false");
}

// "<package>" /S -console=show -version=1.0.0 -adminact=B -authorizationact=B -dsc=B
// -ssc=B [-inslang="tag"] [extra switches] -instdir="folder" /D=folder
bool ParseCommandLine(const std::wstring& raw, Options& options) {
  const size_t d = raw.rfind(L" /D=");
  if (d == std::wstring::npos) return false;
  options.folder = raw.substr(d + 4);
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(raw.substr(0, d).c_str(), &count);
  if (!argv) return false;
  std::vector<std::wstring> args(argv, argv + count);
  LocalFree(argv);
  if (args.size() < 9 || args[1] != L"/S" || args[2] != L"-console=show" || args[3] != L"-version=1.0.0" ||
      !IsFlag(args[4], L"-adminact=") || !IsFlag(args[5], L"-authorizationact=") ||
      !IsFlag(args[6], L"-dsc=") || !IsFlag(args[7], L"-ssc="))
    return false;
  if (Sample::ArgumentValue(args.back(), L"-instdir=") != options.folder || options.folder.empty()) return false;
  for (size_t i = 8; i + 1 < args.size(); ++i) {
    if (i == 8 && args[i].compare(0, 9, L"-inslang=") == 0) options.language = args[i].substr(9);
    if (args[i].compare(0, 8, L"-script=") == 0) options.script = args[i].substr(8);
    if (args[i].compare(0, 10, L"-starturl=") == 0) options.startUrl = args[i].substr(10);
  }
  return true;
}

std::wstring SelfPath() {
  std::vector<wchar_t> path(32768);
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::wstring(path.data(), n < path.size() ? n : 0);
}

void Step(const std::wstring& lines) {
  Sample::WriteOut(Sample::WideToUtf8(lines));
  // Paced so that the runner, which reads a chunk every 100 ms, gets whole lines.
  Sleep(150);
}

int Install() {
  const Options& o = g_Options;
  Sample::Line(L"Encode=UTF8");
  // The new encoding applies from the runner's next chunk on.
  Sleep(500);
  Step(L"Progress=0.1\n");
  if (!Sample::CreateFolders(o.folder)) {
    Sample::Line(L"Error=cannot create the folder " + o.folder);
    return 1;
  }
  const std::wstring exe = o.folder + L"\\" + kProductFileName;
  const std::wstring uninstaller = o.folder + L"\\uninst.ep";
  if (!Sample::WriteResourceFile(kProductResource, exe)) {
    Sample::Line(L"Error=cannot write " + exe);
    return 1;
  }
  Step(L"Progress=0.4\n");
  if (!Sample::WriteResourceFile(kUninstallerResource, uninstaller)) {
    Sample::Line(L"Error=cannot write " + uninstaller);
    return 1;
  }
  std::wstring error;
  ZV_LOG(L"package: writing the payload\r\n");
  if (Payload::ExtractPayload(SelfPath(), o.folder, error) == Payload::Found::kDamaged) {
    Sample::Line(L"Error=" + error);
    return 1;
  }
  ZV_LOG(L"package: files written\r\n");
  Step(L"Progress=0.7\n");
  const std::wstring config = o.folder + L"\\config.ini";
  WritePrivateProfileStringW(L"Install", L"Language", o.language.empty() ? L"en-US" : o.language.c_str(),
                             config.c_str());
  Step(L"Progress=0.9\nInstallVersion=1.0.0\n");
  Step(L"InstPath=" + o.folder + L"\nExePath=" + exe + L"\nUninstEp=" + uninstaller + L"\n");
  Step(L"StartupStyle=UserStartup\nTopShowDetention=3000\nFinsihCloseDetention=5000\nStartUrl=" + o.startUrl +
       L"\n");
  Sample::WriteOut("Progress=1.0\nState=Success\n");
  return 0;
}

}  // namespace

int wmain() {
  // Log lines like the installer's, so that a trace of a whole installation can tell the
  // package's own time from the installer's.
  if (Sample::LingerIfAsked()) return 0;
  ZV_LOG(L"package: started\r\n");
  const std::wstring raw = GetCommandLineW();
  if (!ParseCommandLine(raw, g_Options)) {
    Sample::Line(L"Error=unexpected command line: " + raw);
    return 2;
  }
  if (g_Options.script.empty()) {
    std::wstring beside = SelfPath();
    beside = beside.substr(0, beside.rfind(L'\\') + 1) + L"package-script.txt";
    if (GetFileAttributesW(beside.c_str()) != INVALID_FILE_ATTRIBUTES) g_Options.script = beside;
    // The installer runs the package from a cache folder of its own: a script left in
    // the install folder, where the download lands, counts too.
    const std::wstring inFolder = g_Options.folder + L"\\package-script.txt";
    if (g_Options.script.empty() && !g_Options.folder.empty() &&
        GetFileAttributesW(inFolder.c_str()) != INVALID_FILE_ATTRIBUTES)
      g_Options.script = inFolder;
  }
  if (!g_Options.script.empty()) return Sample::RunScript(g_Options.script, &Install);
  return Install();
}

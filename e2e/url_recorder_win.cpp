// Stands in for the web browser in the end-to-end prefix, whose http and https handlers
// name it:  zv-url-recorder.exe <url>
// Appends the address as one UTF-8 line to the file that the environment variable
// ZV_URL_LOG names (inherited from the installer that opened the page, or else the
// registry value the scenario sets, for a page the desktop's shell opened), so a scenario
// can check which pages were opened without any browser appearing.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return 1;
  if (count < 2) {
    LocalFree(argv);
    return 2;
  }
  std::wstring url = argv[1];
  for (int i = 2; i < count; ++i) url += std::wstring(L" ") + argv[i];
  LocalFree(argv);
  wchar_t log[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"ZV_URL_LOG", log, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    // Started by the desktop's shell, with its environment: the scenario names the file
    // in the registry too.
    DWORD size = sizeof log;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\ZelvanPDF e2e", L"UrlLog", RRF_RT_REG_SZ, nullptr, log, &size) !=
        ERROR_SUCCESS)
      return 3;
  }

  // Several pages may open at once: append-only writes keep the lines whole.
  HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const std::string line = Utils::WideToUtf8(url) + "\n";
  DWORD written = 0;
  const BOOL ok = WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == line.size() ? 0 : 1;
}

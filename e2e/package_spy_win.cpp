// A package that shows what the installer hands to its package: served in place of the
// sample package, it appends its own command line as one UTF-8 line to the file that
// ZV_PACKAGE_LOG names, then runs the sample package that ZV_REAL_PACKAGE names with the
// same arguments, on the same standard handles, and ends with its exit code. Both
// variables reach it from the installer's environment.
#include <windows.h>

#include <string>

#include "base/text.h"

namespace {

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

bool AppendLine(const std::wstring& path, const std::wstring& text) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const std::string line = Utils::WideToUtf8(text) + "\n";
  DWORD written = 0;
  const BOOL ok = WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == line.size();
}

// The arguments after the program's own name, as the installer wrote them.
std::wstring Arguments(const std::wstring& commandLine) {
  size_t end;
  if (!commandLine.empty() && commandLine[0] == L'"') {
    end = commandLine.find(L'"', 1);
    end = end == std::wstring::npos ? commandLine.size() : end + 1;
  } else {
    end = commandLine.find(L' ');
    if (end == std::wstring::npos) end = commandLine.size();
  }
  return commandLine.substr(end);
}

}  // namespace

int wmain() {
  const std::wstring commandLine = GetCommandLineW();
  const std::wstring log = Variable(L"ZV_PACKAGE_LOG");
  const std::wstring real = Variable(L"ZV_REAL_PACKAGE");
  if (log.empty() || real.empty() || !AppendLine(log, commandLine)) return 3;

  std::wstring line = L"\"" + real + L"\"" + Arguments(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(real.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return 4;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return int(code);
}

#include "script.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <sstream>

namespace Sample {

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted, so n is
  // exactly the string's size: a single U+00E9 gives n = 2.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

namespace {
bool g_CrLf = false;
constexpr wchar_t kLingerSwitch[] = L"--linger=";

std::wstring OwnPath() {
  wchar_t path[32768];
  const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
  return std::wstring(path, n < 32768 ? n : 0);
}

// A copy of this program that keeps the standard handles (the runner's pipe among
// them) for ms milliseconds; its handles are closed here, the copy runs on.
void StartLingeringChild(const std::string& ms) {
  std::wstring line = L"\"" + OwnPath() + L"\" " + kLingerSwitch + std::wstring(ms.begin(), ms.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}
}  // namespace

static LONG WINAPI EndWithTheException(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

bool LingerIfAsked() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return false;
  const std::wstring first = count > 1 ? argv[1] : L"";
  LocalFree(argv);
  if (first.compare(0, wcslen(kLingerSwitch), kLingerSwitch) != 0) return false;
  Sleep(static_cast<DWORD>(_wtoi(first.c_str() + wcslen(kLingerSwitch))));
  return true;
}

void WriteOut(const std::string& text) {
  std::string bytes;
  if (g_CrLf) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes.push_back('\r');
      bytes.push_back(text[i]);
    }
  } else {
    bytes = text;
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void Line(const std::wstring& text) { WriteOut(WideToUtf8(text) + "\n"); }

namespace {
// "\\n" in a script text stands for a LF, so several lines can go out in one write.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end, or before anything but an n, is kept as it stands.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}
}  // namespace

int RunScript(const std::wstring& scriptPath, int (*work)()) {
  std::ifstream in(scriptPath.c_str(), std::ios::binary);
  if (!in) {
    Line(L"Error=script not found: " + scriptPath);
    return 3;
  }
  std::string line;
  int code = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string command = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (command == "print") {
      WriteOut(Unescape(rest) + "\n");
    } else if (command == "err") {
      DWORD written = 0;
      const std::string bytes = Unescape(rest) + "\n";
      WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    } else if (command == "raw") {
      WriteOut(Unescape(rest));
    } else if (command == "hex") {
      std::string bytes;
      for (size_t i = 0; i + 1 < rest.size(); i += 2)
        bytes.push_back(static_cast<char>(std::strtoul(rest.substr(i, 2).c_str(), nullptr, 16)));
      WriteOut(bytes);
    } else if (command == "sleep") {
      Sleep(static_cast<DWORD>(std::atoi(rest.c_str())));
    } else if (command == "run") {
      code = work();
    } else if (command == "exit") {
      return std::atoi(rest.c_str());
    } else if (command == "crlf") {
      g_CrLf = true;
    } else if (command == "child") {
      StartLingeringChild(rest);
    } else if (command == "crash") {
      // A real access violation, so the runner meets the end a faulty package has. The
      // system's last handler ends the process with the exception code; no crash
      // dialog or debugger (which Wine starts whatever the error mode), as on an
      // unattended machine.
      SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
      SetUnhandledExceptionFilter(&EndWithTheException);
      *static_cast<volatile int*>(nullptr) = 0;
    }
  }
  return code;
}

std::wstring ArgumentValue(const std::wstring& argument, const std::wstring& key) {
  if (argument.compare(0, key.size(), key) != 0) return {};
  return argument.substr(key.size());
}

bool CreateFolders(const std::wstring& folder) {
  // Parents come first, as CreateDirectoryW makes only one level. For "C:\a\b" the levels are
  // "C:", skipped as a drive, then "C:\a" and "C:\a\b".
  for (size_t at = folder.find(L'\\'); ; at = folder.find(L'\\', at + 1)) {
    const std::wstring level = at == std::wstring::npos ? folder : folder.substr(0, at);
    if (!level.empty() && level.back() != L':' && GetFileAttributesW(level.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !CreateDirectoryW(level.c_str(), nullptr))
      return false;
    if (at == std::wstring::npos) return true;
  }
}

bool WriteResourceFile(int resourceId, const std::wstring& path) {
  HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return false;
  HGLOBAL data = LoadResource(nullptr, info);
  const DWORD size = SizeofResource(nullptr, info);
  // Resource memory belongs to the loaded module, so it is neither freed nor unlocked here.
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes, size, &written, nullptr);
  CloseHandle(file);
  return ok && written == size;
}

}  // namespace Sample

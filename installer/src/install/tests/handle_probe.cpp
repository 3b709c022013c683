// Started by the tests as a child: tries to write through a handle value that the
// parent holds (argument 1) and prints its working folder. A handle that was not
// inherited is invalid or another object here, so the parent's file stays empty.
#include <windows.h>

#include <string>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  DWORD written = 0;
  if (argc >= 2) {
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(wcstoull(argv[1], nullptr, 10)));
    WriteFile(handle, "leaked", 6, &written, nullptr);
  }
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  char utf8[MAX_PATH * 3] = {};
  WideCharToMultiByte(CP_UTF8, 0, folder, -1, utf8, sizeof utf8, nullptr, nullptr);
  // One write of exactly these bytes, without the C run time's line-end translation.
  const std::string line = std::string("cwd=") + utf8 + "\n";
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  return 0;
}

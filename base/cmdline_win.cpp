/*
 * Leaves the splitting to the system and copies its result into strings the caller owns.
 */
#include "cmdline.h"

#include <windows.h>
#include <shellapi.h>

namespace Utils {

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine) {
  std::vector<std::wstring> out;
  if (commandLine.empty()) return out;  // CommandLineToArgvW would answer with our own path
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &argc);
  if (!argv) return out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
  // The pointers and their text share one block, so a single call releases both once the copies
  // are made.
  LocalFree(argv);
  return out;
}

std::wstring GetProcessCommandLine() { return GetCommandLineW(); }

}  // namespace Utils

// Splitting a command line into arguments with the rules of CommandLineToArgvW
// (quotes group blanks and are removed; backslashes escape quotes only before them).
#pragma once

#include <string>
#include <vector>

namespace Utils {

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);
// The command line the process was started with (GetCommandLineW on Windows).
std::wstring GetProcessCommandLine();

}  // namespace Utils

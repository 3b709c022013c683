// Shared by the sample package and its uninstaller: their status output and the small
// script language that lets tests drive them through every path of the runners.
//
// A script is a UTF-8 text file, one command a line ('#' starts a comment):
//   print <text>     write the text and a LF in one write ("\n" in the text: a LF)
//   raw <text>       write the text without a line end (to split a line across writes)
//   err <text>       write the text and a LF to standard error
//   hex <bytes>      write the bytes given in hexadecimal ("c4e3bac3")
//   sleep <ms>       pause
//   run              do the real work (install or uninstall) with its usual output
//   exit <code>      end the process now with that exit code
//   crash            end the process with an access violation
//   crlf             from now on every LF written to standard output goes out as CR LF,
//                    as a C runtime in text mode writes it ("run" included)
//   child <ms>       start a copy of this program that inherits the standard handles
//                    and only waits that long (a program the package leaves running)
// Without a script the program does "run".
#pragma once

#include <string>

namespace Sample {

// One write of these bytes to standard output.
void WriteOut(const std::string& bytes);
// A status line: the text in UTF-8 and a LF, as one write.
void Line(const std::wstring& text);
// Runs the script; "run" calls work. Returns the exit code.
int RunScript(const std::wstring& scriptPath, int (*work)());

// A copy started by "child": true after its wait, and the program then ends at once.
bool LingerIfAsked();

std::wstring ArgumentValue(const std::wstring& argument, const std::wstring& key);
bool CreateFolders(const std::wstring& folder);
bool WriteResourceFile(int resourceId, const std::wstring& path);
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);

}  // namespace Sample

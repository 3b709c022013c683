// The log file of one run: opened once the instance lock is held (a second installer,
// which ends with -1 at once, leaves the running one's file alone), with the command
// line and the settings at the start, every log line in between, and the exit code at
// the end. A path that cannot be opened leaves the run without a file; nothing else
// changes. Windows build only; main thread.
#pragma once

#include "app/run_options.h"

// The default path is "%TEMP%\ZelvanPDF_installer.log"; -log= names another, "-log="
// none. The file's earlier content moves to "<path>.1".
void OpenRunLog(const RunOptions& options, const std::wstring& commandLine);
// Writes the result (always, also past the file's cap) and closes the file. The meaning
// of the code: its class for an unattended run; with the window, the code says only
// that the window was closed.
void CloseRunLog(int exitCode, const wchar_t* meaning);

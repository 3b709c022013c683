// The unattended run (-silent): the installation job as the window runs it after
// "立即安装", without a window, a message box or a dialog, ending with the exit code of
// the way it ended (app/exit_codes.h).
//
// Where the window would ask: the folder is -instdir= when given, else the previous
// installation's folder when one is recorded (the window offers to install over it),
// else the default folder; a failed download is not tried again beyond the
// downloader's own retries; a package's message goes to the log; the product starts
// only with -launch=true. Windows build only; main thread, after the command line and
// analytics have started.
#pragma once

#include "app/run_options.h"

int RunSilent(const RunOptions& options);

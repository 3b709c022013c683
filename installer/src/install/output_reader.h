// The reading of a runner's child output: whole status lines, decoded one by one, until
// a terminal status or the child's end. Shared by CInstaller and CUninstaller.
//
// The reads never block: a read takes only what PeekNamedPipe reports waiting, so a
// process that inherited the pipe's write end from the child (a program the child
// started) cannot hold the reading once the child has ended.
#pragma once

#include "install/child_process.h"

#include <functional>
#include <string>

struct StatusReadOptions {
  // End at the first line whose parse is terminal (the package runner); otherwise read
  // on until the child has ended (the uninstall runner).
  bool stopAtTerminal = true;
  // The pause between two looks at a running child's output.
  unsigned pauseMs = 100;
};

// Reads the child's output; each whole line (and a last line without LF at the end) is
// decoded in *codePage as it stands when the line comes, so an "Encode=" line applies
// from the next line on, and handed to parseLine, whose kParseNone / kParseSuccess /
// kParseFailure result is kept. Returns the result of the last terminal line, or
// kParseNone when the child ended without one (then it has ended, its output drained).
int ReadStatusLines(ChildProcess& process, const unsigned& codePage,
                    const std::function<int(const std::wstring& line)>& parseLine,
                    const StatusReadOptions& options = StatusReadOptions());

// The options of an unattended run and of the log file, read from the command line
// beside the settings (InstallerSettings keeps what both kinds of run share).
//
//   -silent                  the whole job without a window ("-silent=true" too)
//   -instdir=<folder>        the exact folder to install into (silent runs)
//   -dsc=, -ssc=             desktop shortcut, quick launch: false exactly for "false"
//   -launch=true             start the product after a silent installation
//   -log=<path>              the log file; "-log=" (or "-log") writes none
//
// Options are matched as the settings' are: exactly, first occurrence wins.
#pragma once

#include <string>

struct RunOptions {
  bool silent = false;
  std::wstring installDir;  // empty: the default folder
  bool desktopShortcut = true;
  bool quickLaunch = true;
  bool launch = false;
  bool languageGiven = false;  // "-language=" was on the command line
  bool logOff = false;
  std::wstring logPath;  // empty: the default path

  static RunOptions FromCommandLine(const std::wstring& commandLine);
};

// "ZelvanPDF_installer.log" in the given temporary folder.
std::wstring DefaultLogPath(const std::wstring& temporaryFolder);

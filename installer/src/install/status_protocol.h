// The status-output protocol of the installation package and of an installation's
// uninstaller, and the command lines both are started with. Plain functions of their
// inputs, shared by CInstaller and CUninstaller.
//
// A chunk of output is split into lines at LF (a CR before it stays in the line); each
// line that begins with a known key ("Progress=", "State=", ...) sends an event. A
// chunk is parsed on its own, so a line cut by a chunk boundary arrives as two parts.
#pragma once

#include "download/downloader.h"

#include <string>
#include <vector>

// Package runner events.
enum InstallCode {
  IST_CODE_START = 2001,
  IST_CODE_PROGRESS = 2002,
  INSTALL_SUCCESS = 2003,
  IST_CODE_FAIL = 2004,
  IST_CODE_INSTPATH = 3000,
  IST_CODE_EXEPATH = 3001,
  IST_CODE_UNINSTEXEPATH = 3002,
  IST_CODE_UNINSTEP = 3003,
  IST_CODE_STARTURL = 3004,
  IST_CODE_STARTUPSTYLE = 3005,
  IST_CODE_TOPSHOWDETENTION = 3007,
  IST_CODE_FINISHCLOSEDETENTION = 3008,
  IST_CODE_MESSAGE = 3009,
};

// Uninstall runner events.
enum UninstallCode {
  UNIST_CODE_PROGRESS = 5002,
  UNIST_CODE_SUCCESS = 5003,
  UNIST_CODE_FAIL = 5004,
  UNIST_CODE_ERROR = 5005,
};

// Parse results: no terminal status in the chunk, success, failure.
constexpr int kParseNone = 0;
constexpr int kParseSuccess = 1;
constexpr int kParseFailure = 1000;

// Values longer than this are dropped (they arrive as an empty text).
constexpr size_t kStatusValueMax = 771;

namespace StatusProtocol {

std::vector<std::wstring> SplitLines(const std::wstring& chunk);
// The text after the key: at most kStatusValueMax characters, otherwise empty.
std::wstring TextValue(const std::wstring& line, size_t keyLength);
std::wstring Trim(const std::wstring& text);
// Formatted-input number rules: leading white space skipped, reading stops at the first
// character that does not fit; 0 when nothing could be read.
double ReadDouble(const std::wstring& text);
int ReadInt(const std::wstring& text);
// "UTF8" -> 65001, "ACP" -> 0, otherwise the decimal number (0 when none).
unsigned CodePageFor(const std::wstring& trimmedValue);
// "NonStartup" 0, "AutoStartup" 1, "UserStartup" 2, anything else 0.
double StartupStyleValue(const std::wstring& trimmedValue);

}  // namespace StatusProtocol

// The package's command line, switches in their fixed order. instCmd is the settings'
// extra switches, appended as they stand.
struct PackageCommand {
  std::wstring quotedPackage;
  bool adminAct = true;
  bool authorizationAct = true;
  bool desktopShortcut = true;
  bool quickLaunch = true;
  std::wstring instLang;
  std::wstring instCmd;
  std::wstring installDir;
};
std::wstring BuildPackageCommandLine(const PackageCommand& command);

// The uninstaller copy's command line; "_?=" comes last and carries the folder without
// quotes, as such uninstallers expect.
std::wstring BuildUninstallCommandLine(const std::wstring& copyPath, bool adminAct,
                                       bool authorizationAct, const std::wstring& folder);

// The status-output protocol of the installation package and of an installation's
// uninstaller, and the command lines both are started with. Plain functions of their
// inputs, shared by CInstaller and CUninstaller.
//
// The output is cut into whole lines at LF (StatusLineAssembler), whatever the reads
// that carried it; each line is decoded on its own and each one that begins with a
// known key ("Progress=", "State=", ...) sends an event. Text values lose their
// trailing CRs, so a package writing CR LF reports the same values as one writing LF.
#pragma once

#include "download/downloader.h"

#include <cstdint>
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

// The values of IST_CODE_FAIL: the package's "State=Fail" (0), a package that could not
// be started or whose signature was refused (2), a package that ended without a
// terminal status and with an exit code that is no success (3, the text names the code),
// the package's "Error=" (1000, its text).
constexpr double kFailStateFail = 0.0;
constexpr double kFailNotStarted = 2.0;
constexpr double kFailExitCode = 3.0;
constexpr double kFailErrorLine = 1000.0;

// Cuts a stream of output bytes into lines at LF, whatever the reads that carry it: the
// unfinished tail of one read is joined to the next. NUL bytes are dropped (the rest of
// the read still counts). A line longer than kMaxLineBytes keeps its first
// kMaxLineBytes bytes; the rest up to its LF is dropped.
class StatusLineAssembler {
 public:
  static constexpr size_t kMaxLineBytes = 8192;
  // The lines that the bytes complete, without their LF, in order.
  std::vector<std::string> Feed(const char* bytes, size_t count);
  // At the end of the output: the last line when it had no LF; false when none is left.
  bool Finish(std::string& line);

 private:
  std::string m_Tail;
  bool m_Overlong = false;
};

namespace StatusProtocol {

std::vector<std::wstring> SplitLines(const std::wstring& chunk);
// The text after the key without its trailing CRs: at most kStatusValueMax characters,
// otherwise empty.
std::wstring TextValue(const std::wstring& line, size_t keyLength);
std::wstring Trim(const std::wstring& text);
// Formatted-input number rules: leading white space skipped, reading stops at the first
// character that does not fit; 0 when nothing could be read.
double ReadDouble(const std::wstring& text);
int ReadInt(const std::wstring& text);
// "UTF8" -> 65001, "ACP" -> 0, otherwise the decimal number (0 when none).
unsigned CodePageFor(const std::wstring& trimmedValue);
// The code page for an "Encode=" value: CodePageFor, unless the system cannot decode
// with that code page, in which case the current one stays.
unsigned NextCodePage(unsigned current, const std::wstring& trimmedValue);
// Whether the system decodes text in the code page (0, the system code page, always).
bool CodePageDecodes(unsigned codePage);
// A package that ends without a terminal status succeeded only with one of these exit
// codes: 0, or 3010 / 1641 (success, a restart is needed).
bool IsSuccessExitCode(uint32_t exitCode);
// The failure text of a package that ended with that exit code and no terminal status:
// the package-failure message and the code, in hexadecimal for an exception code
// (0xC0000000 and up), else in decimal.
std::wstring ExitCodeFailureText(uint32_t exitCode);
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

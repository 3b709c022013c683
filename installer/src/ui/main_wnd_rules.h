// Decisions of the main window that need no window: the addresses of the service's
// pages, what counts as a folder to install into, and the package's numbers as the
// window keeps them.
#pragma once

#include <string>

// "http://<host>/redirect/ver1/pdfeditor/<page>/1.0/installer/123456" on the host (and
// port) of the download address, so the pages come from the service the package does;
// the built-in host when the address names none. Never the address's user info: the
// built-in host too when an "@" past the authority leaves unsure where the host is.
std::wstring ServicePageAddress(const std::wstring& downloadUrl, const std::wstring& page);

// A folder given with its drive ("C:\...") or as a network path ("\\server\share..."):
// anything else would be taken relative to the installer's current folder, which the
// user never sees.
bool IsFullFolderPath(const std::wstring& folder);

// A delay in milliseconds from a package value: truncated, negative or not a number
// gives 0, too large gives the largest.
unsigned DelayFromValue(double value);
// StartupStyle from its value: 0 no start, 1 at once, 2 from the finish button.
int StartupStyleFromValue(double value);

// The text of the dialog for a failed installation (IST_CODE_FAIL), in the loaded
// language: the package-failure message for a package that ended with a failing exit
// code (the code goes to the report only) or the runner's own text for the failed state
// (also the package-failure message), otherwise the
// event's text (the package's own), "安装失败" when it has none.
std::wstring InstallFailureText(double value, const std::wstring& text);

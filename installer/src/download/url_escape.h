// The address escaping of the system URL downloader (CWinDownloader).
#pragma once

#include <string>

// The address in UTF-8 with every byte from 33 to 126 kept, a space written as '+' and
// every other byte as '%' and two upper-case hexadecimal digits; back as a wide string.
// An existing escape such as "%20" therefore stays as it is.
std::wstring UrlEscape(const std::wstring& address);

// What the downloader hands to the system service: a "file:///" address unchanged,
// every other address through UrlEscape.
std::wstring SystemDownloadAddress(const std::wstring& url);

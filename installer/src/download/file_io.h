// The run time's byte-oriented file functions on paths in the ANSI code page (UTF-8
// natively), as the downloaders hand them their part files and targets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace DownloadFiles {

// Stdio buffer given to the part files and digest reads. Under Wine every call into
// the system costs far more than the copy, so few large writes beat many small ones.
constexpr size_t kStdioBufferBytes = 1 << 20;

// fopen with a kStdioBufferBytes buffer; nullptr when the file cannot be opened.
FILE* Open(const std::string& ansiPath, const char* mode);
// Size in bytes (64-bit: packages may pass 2 GiB), or -1 when it cannot be read.
int64_t Size(const std::string& ansiPath);
// remove(); a missing file is not an error.
void Remove(const std::string& ansiPath);
// rename(); the run time refuses to replace a file on Windows, so callers delete first.
bool Rename(const std::string& from, const std::string& to);

}  // namespace DownloadFiles

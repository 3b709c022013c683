// The byte-oriented file functions the downloaders use on their part files and targets.
// Paths are wide: they reach the system as they are (no ANSI code page on the way, which
// cannot name a profile or install folder in another script than the system's).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace DownloadFiles {

// Stdio buffer given to the part files and digest reads. Under Wine every call into
// the system costs far more than the copy, so few large writes beat many small ones.
constexpr size_t kStdioBufferBytes = 1 << 20;

// fopen with a kStdioBufferBytes buffer; nullptr when the file cannot be opened.
FILE* Open(const std::wstring& path, const char* mode);
// Size in bytes (64-bit: packages may pass 2 GiB), or -1 when it cannot be read.
int64_t Size(const std::wstring& path);
// Deletes the file; a missing file is not an error.
void Remove(const std::wstring& path);
// Moves `from` onto `to`, replacing a file there in one step.
bool Rename(const std::wstring& from, const std::wstring& to);

}  // namespace DownloadFiles

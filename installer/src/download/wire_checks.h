// What the downloaders check of a server's answer before they write a byte of it.
#pragma once

#include <cstdint>
#include <string>

// Whether a 206's Content-Range value ("bytes 100-199/1000", blanks around the parts
// allowed, "bytes 100-199/*" when the server does not say the size) is exactly the range
// first-last of a file of `total` bytes. Anything else (another range, another size, a
// value that does not parse, none at all) is not the range that was asked for.
bool ContentRangeIs(const std::string& value, int64_t first, int64_t last, int64_t total);

// Bytes a download still needs on its folder's disk: what is left to fetch of a file of
// `size` bytes of which `held` are on disk already, plus `joinBytes` for the join of
// ranges (the two-connection downloader copies range 1 onto range 0 while both exist).
uint64_t BytesNeeded(int64_t size, int64_t held, int64_t joinBytes);

// Whether a package announced at `size` bytes fits the free space of the folder that
// `savePath` lies in (the folder's drive as the user may use it). True when the free
// space cannot be read: the write itself then says whether it fits.
bool PackageFits(const std::wstring& savePath, int64_t size, int64_t held, int64_t joinBytes);

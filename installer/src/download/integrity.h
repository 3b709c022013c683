// The package's digest check: the expected MD5 digest sits in the download address one
// directory level above the file name; the file's digest is computed from disk.
// Both are stateless and run on downloader threads.
#pragma once

#include <string>

// The second-to-last path component of an address ("…/<md5>/package.exe" -> "<md5>"),
// or empty when the address has fewer than two slashes. A query is not treated
// specially. Only a result of exactly 32 characters counts as an expected digest.
std::string Md5FromUrl(const std::string& url);

// 32 lowercase hexadecimal digits of the file's MD5, or empty when the path is empty
// or the file cannot be opened for reading.
std::string FileMd5(const std::string& ansiPath);

// True when a digest text has the one length that counts (32 characters).
inline bool IsDigestText(const std::string& digest) { return digest.size() == 32; }

// The package's digest check: the expected MD5 digest sits in the download address one
// directory level above the file name. The curl downloaders compute the file's digest
// while they write it (running_digest.h); FileMd5 reads a file that is already whole.
// All of these are stateless and run on downloader threads.
#pragma once

#include "base/md5.h"

#include <cstdint>
#include <string>

// The second-to-last path component of an address ("…/<md5>/package.exe" -> "<md5>"),
// or empty when the address has fewer than two slashes. A query is not treated
// specially. Only a result of exactly 32 characters counts as an expected digest.
std::string Md5FromUrl(const std::string& url);

// 32 lowercase hexadecimal digits of the file's MD5, or empty when the path is empty,
// the file cannot be read or the digest cannot be computed.
std::string FileMd5(const std::wstring& path);

// Feeds a whole file to `md5`; `bytes` (optional) receives the count read. False when
// the file cannot be opened or read, or the digest failed.
bool DigestFile(const std::wstring& path, Utils::Md5& md5, int64_t* bytes);

// True when a digest text has the one length that counts (32 characters).
inline bool IsDigestText(const std::string& digest) { return digest.size() == 32; }

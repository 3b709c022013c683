// The sample package's optional payload: a block of data inside the signed file that the
// package extracts into the install folder. The block lies between the program's image
// and the signature, so the signature covers it; data after the signature is not
// covered, which is what a tampered file looks like, and is never read as a payload.
//
//   [program image][0..7 zero bytes][payload][0..7 zero bytes][trailer][signature]
//
// The trailer (kTrailerBytes) holds the magic, the payload's file offset and size
// (little-endian 64-bit) and its file name (UTF-8, NUL-padded). The file up to the end
// of the trailer is a multiple of 8 bytes long, so that signing appends the signature
// right after the trailer without padding.
#pragma once

#include <cstdint>
#include <string>

namespace Payload {

constexpr size_t kTrailerBytes = 64;
constexpr size_t kNameBytes = kTrailerBytes - 24;
// Enough of a file's start to reach the data directories of its PE header.
constexpr size_t kHeaderBytes = 4096;

struct Trailer {
  uint64_t offset = 0;
  uint64_t size = 0;
  std::string name;
};

// A name the package may create in its folder: not empty, at most kNameBytes - 1 bytes,
// no path separator, drive colon or control character, not "." or "..".
bool IsPlainFileName(const std::string& name);

std::string EncodeTrailer(const Trailer& trailer);

enum class Found { kNone, kPayload, kDamaged };
// Reads the kTrailerBytes at trailerOffset: kNone without the magic, kDamaged when the
// magic is there but the payload would not lie before the trailer or the name is not
// plain.
Found DecodeTrailer(const std::string& bytes, uint64_t trailerOffset, Trailer& trailer);

// Where the signed content of a PE file ends: the file offset of its certificate table
// when it is signed, else the file's size. headers: the file's first bytes (up to
// kHeaderBytes). False when they are not a PE header or the table lies outside the file.
bool SignedContentEnd(const std::string& headers, uint64_t fileSize, uint64_t& end, bool& isSigned);

// Windows (payload_win.cpp): writes the payload of the program file at `self`, if it has
// one, into `folder` under its name. kNone: no payload, nothing written. kDamaged: the
// trailer or the copy failed; `error` says what, and a partly written file is removed.
Found ExtractPayload(const std::wstring& self, const std::wstring& folder, std::wstring& error);

}  // namespace Payload

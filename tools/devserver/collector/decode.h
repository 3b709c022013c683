// Undoing the SDK's wire format: the form body "data_list=<percent-encoded Base64 of
// gzip>&gzip=1" back to the JSON batch. Every step refuses malformed input.
#pragma once

#include <string>

namespace collector {

// "%XX" to a byte; any other byte is kept. False on a cut-off or non-hex escape.
bool PercentDecode(const std::string& text, std::string& out);
// Standard alphabet with "=" padding; false on other characters or a bad length.
bool Base64Decode(const std::string& text, std::string& out);
// One gzip member; false on a damaged stream, trailing bytes or more than maxBytes.
bool GunzipDecompress(const std::string& data, std::string& out, size_t maxBytes);

// The JSON text of a posted body; false with the reason in error.
bool DecodeBody(const std::string& body, std::string& json, std::string& error);

}  // namespace collector

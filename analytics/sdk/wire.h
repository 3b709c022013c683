// The wire format of a batch: "[" records joined by "," "]", gzip (zlib deflate, level 9,
// window bits 31), standard Base64, percent-encoding, "data_list=" ... "&gzip=1".
#pragma once

#include <string>
#include <vector>

namespace collect_sdk {

std::string JoinBatch(const std::vector<std::string>& records);

// Gzip of data in one pass. False with the message in error when zlib fails.
bool GzipCompress(const std::string& data, std::string& out, std::string& error);

std::string Base64Encode(const std::string& bytes);

// The POST body of one batch; false (with error) when compression fails.
bool EncodeBatchBody(const std::vector<std::string>& records, std::string& body,
                     std::string& error);

}  // namespace collect_sdk

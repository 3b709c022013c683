// The wire format of a batch: "[" records joined by "," "]", gzip (zlib deflate, level 9,
// window bits 31), standard Base64, percent-encoding, "data_list=" ... "&gzip=1".
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace collect_sdk {

std::string JoinBatch(const std::vector<std::string>& records);

// A deflate state kept from batch to batch and reset in between: setting one up allocates
// and clears about 270 KB, which costs as much as compressing a small batch. Its owner
// decides its lifetime and keeps two threads from using it at once (the SDK keeps one per
// instance, under its flush lock). Never a thread_local: mingw-w64 frees a thread's
// thread_local objects before it runs their destructors.
class GzipEncoder {
 public:
  GzipEncoder();
  ~GzipEncoder();
  GzipEncoder(const GzipEncoder&) = delete;
  GzipEncoder& operator=(const GzipEncoder&) = delete;

  // Gzip of data in one pass. False with the message in error when zlib fails.
  bool Compress(const std::string& data, std::string& out, std::string& error);

 private:
  struct State;
  std::unique_ptr<State> m_State;
};

// The same with a state of its own.
bool GzipCompress(const std::string& data, std::string& out, std::string& error);

std::string Base64Encode(const std::string& bytes);

// The POST body of one batch; false (with error) when compression fails.
bool EncodeBatchBody(const std::vector<std::string>& records, GzipEncoder& encoder,
                     std::string& body, std::string& error);
bool EncodeBatchBody(const std::vector<std::string>& records, std::string& body,
                     std::string& error);

}  // namespace collect_sdk

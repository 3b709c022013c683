// The collector's side of a post: the form body back to the JSON batch, and the batch
// into stored records. The first byte chooses the input's form: a raw body, or a batch
// of records that the SDK's own wire format encodes first and that must then decode to
// exactly the bytes that were sent.
#include "fuzz_support.h"

#include "analytics/sdk/wire.h"
#include "collector/collector.h"
#include "collector/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const bool encodeFirst = input.Bool();
  std::string body = input.Rest();
  std::string sent;
  if (encodeFirst) {
    // Records are the lines of the input.
    std::vector<std::string> records;
    for (size_t start = 0; start <= body.size();) {
      size_t end = body.find('\n', start);
      if (end == std::string::npos) end = body.size();
      records.push_back(body.substr(start, end - start));
      start = end + 1;
    }
    std::string error;
    FUZZ_CHECK(collect_sdk::EncodeBatchBody(records, body, error));
    sent = collect_sdk::JoinBatch(records);
  }
  std::string json, error;
  const bool decoded = collector::DecodeBody(body, json, error);
  if (!decoded) FUZZ_CHECK(!error.empty());
  if (encodeFirst) FUZZ_CHECK(decoded && json == sent);
  if (!decoded) return 0;
  std::vector<collector::StoredRecord> stored;
  if (collector::ParseBatch(json, 0, stored, error)) {
    collector::RecordsToJson(stored);
  } else {
    FUZZ_CHECK(stored.empty() && !error.empty());
  }
  return 0;
}

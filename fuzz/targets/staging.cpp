// The staging file a previous run left behind. Every record read from it is a JSON
// object, and writing the records back and reading them again gives the same records.
#include "fuzz_support.h"

#include "analytics/sdk/staging.h"

#include <json/json.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzz::ScratchFolder() + "/" + collect_sdk::kStagingFileName;
  fuzz::WriteFile(file, std::string(reinterpret_cast<const char*>(data), size));
  const std::vector<std::string> records = collect_sdk::ReadStagedRecords(file);

  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (const std::string& record : records) {
    FUZZ_CHECK(record.find('\n') == std::string::npos);
    Json::Value value;
    std::string errors;
    bool parsed = false;
    try {
      parsed = reader->parse(record.data(), record.data() + record.size(), &value, &errors);
    } catch (const std::exception&) {
    }
    FUZZ_CHECK(parsed && value.isObject());
  }
  FUZZ_CHECK(collect_sdk::WriteStagedRecords(file, records));
  FUZZ_CHECK(collect_sdk::ReadStagedRecords(file) == records);
  return 0;
}

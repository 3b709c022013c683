// The tracker's identity file and the redirection to it. Whatever a damaged or edited
// file holds, the loaded identity must be one the SDK accepts, and a record in that
// identity's name must carry it through the JSON unchanged.
#include "fuzz_support.h"

#include "analytics/sdk/record.h"
#include "analytics/sdk/validation.h"
#include "analytics/tracker/KvIdentity.h"

#include <json/json.h>

#include <memory>

using namespace korvel::analytics;

namespace {

void CheckCarried(const std::string& id) {
  FUZZ_CHECK(collect_sdk::CheckId("Distinct ID", id).empty());
  collect_sdk::RecordInput input;
  input.type = "track";
  input.eventName = "Start";
  input.distinctId = id;
  std::string json, error;
  FUZZ_CHECK(collect_sdk::BuildRecord(input, collect_sdk::RecordContext(), json, error));
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value record;
  FUZZ_CHECK(reader->parse(json.data(), json.data() + json.size(), &record, &error));
  FUZZ_CHECK(record["distinct_id"].asString() == id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  // The redirection's value, for both separators: the paths are plain text rules.
  const std::string configured = input.Text();
  for (const char sep : {'\\', '/'}) {
    const IdentityPaths paths = computeIdentityPaths(configured, "C:\\Data", "Installer", sep);
    FUZZ_CHECK(!paths.configFile.empty());
    FUZZ_CHECK(!paths.dataDir.empty() && paths.dataDir.back() == sep);
  }

  KvTrackerContext context;
  context.configFile = fuzz::ScratchFolder() + "/Installer_KVSConfigure.ini";
  fuzz::WriteFile(context.configFile, input.Rest());
  loadIdentity(context);
  CheckCarried(context.distinctId);
  if (context.isLogined && !context.userId.empty()) CheckCarried(context.userId);
  return 0;
}

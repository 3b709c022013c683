// Building one record: validation, properties, time, project, record number and the
// JSON text. A plain function of its inputs; the SDK supplies the clock and random numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analytics/sdk/collect_sdk.h"

namespace collect_sdk {

struct RecordInput {
  std::string type;        // "track", "track_signup", "profile_set", ...
  std::string eventName;   // "track" and "track_signup"
  std::string distinctId;
  std::string originalId;  // "track_signup"
  PropertiesNode properties;
};

struct RecordContext {
  const ObjectNode* superProperties = nullptr;  // merged into track records
  // Optional: WriteMembers(*superProperties), kept by the caller so that the super
  // properties are not written anew for every record. Ignored when out of step.
  const std::vector<std::string>* superFragments = nullptr;
  bool isLoginId = false;
  int64_t nowMs = 0;     // milliseconds since 1970 (UTC)
  uint32_t random1 = 0;  // two digits of the record number
  uint32_t random2 = 0;  // three digits
};

// Each member of object as its JSON text "key":value, in key order.
std::vector<std::string> WriteMembers(const ObjectNode& object);

// The record number: 2 digits of random1, 3 of random2 and the last 4 of nowMs.
int64_t MakeTrackId(uint32_t random1, uint32_t random2, int64_t nowMs);

// True with the record's JSON text in json; false with the reason in error (the record
// is dropped).
bool BuildRecord(const RecordInput& input, const RecordContext& context, std::string& json,
                 std::string& error);

}  // namespace collect_sdk

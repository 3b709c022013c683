/*
 * Turns one tracking record into JSON. BuildRecord first checks the properties and the event name
 * or original ID, then merges properties, lifts $time and $project out into top-level fields, and
 * adds the library block and a track ID. The json output is assigned in the last step, so a failed
 * check leaves it as it was and reports through error.
 */
#include "sdk/record.h"

#include "sdk/validation.h"

namespace collect_sdk {

namespace {

// Stops at the first problem; an empty result means success. The type checks matter because
// BuildRecord reads $time with integer() and $project with string().
std::string CheckProperties(const ObjectNode& properties) {
  for (const auto& [key, value] : properties.Members()) {
    std::string problem = CheckVariableName("Property Key", key);
    if (!problem.empty()) return problem;
    if (key == "$time" && value.kind() != ValueNode::Kind::DateTime) {
      return "The property '$time' should be DateTime type.";
    }
    if (key == "$project" && value.kind() != ValueNode::Kind::String) {
      return "The property '$project' should be String type.";
    }
  }
  return {};
}

bool IsEventType(const std::string& type) { return type == "track" || type == "track_signup"; }

}  // namespace

// The parts occupy separate decimal digits: two is 0 to 98, three is 0 to 998, four is 0 to 9999.
// With random1 = 150, random2 = 2000 and nowMs ending in 2345 they are 51, 2 and 2345, giving
// 510022345.
int64_t MakeTrackId(uint32_t random1, uint32_t random2, int64_t nowMs) {
  const int64_t two = (random1 % 99 + 100) % 100;
  const int64_t three = (random2 % 999 + 1000) % 1000;
  int64_t four = nowMs % 10000;
  if (four < 0) four += 10000;
  return two * 10000000 + three * 10000 + four;
}

bool BuildRecord(const RecordInput& input, const RecordContext& context, std::string& json,
                 std::string& error) {
  error = CheckProperties(input.properties);
  if (!error.empty()) return false;
  if (input.type == "track") {
    error = CheckVariableName("Event Name", input.eventName);
    if (!error.empty()) return false;
  } else if (input.type == "track_signup") {
    error = CheckId("Original ID", input.originalId);
    if (!error.empty()) return false;
  }

  ObjectNode properties;
  // Record types other than these two carry only their own properties, and a null superProperties
  // adds nothing.
  if (IsEventType(input.type) && context.superProperties) properties = *context.superProperties;
  properties.Merge(input.properties);

  int64_t timeMs = context.nowMs;
  if (const ValueNode* time = properties.Find("$time")) {
    // Read before Remove drops the entry that time points to. 1700000000 s and 250 ms become
    // 1700000000250.
    timeMs = time->integer() * 1000 + time->milliseconds();
    properties.Remove("$time");
  }
  std::string project;
  bool hasProject = false;
  if (const ValueNode* value = properties.Find("$project")) {
    project = value->string();
    hasProject = true;
    properties.Remove("$project");
  }
  if (context.isLoginId) properties.Set("$is_login_id", ValueNode::MakeBool(true));

  ObjectNode lib;
  lib.Set("$lib", ValueNode::MakeString("cpp"));
  lib.Set("$lib_method", ValueNode::MakeString("code"));
  lib.Set("$lib_version", ValueNode::MakeString("0.9"));

  ObjectNode record;
  record.Set("_track_id",
             ValueNode::MakeInteger(MakeTrackId(context.random1, context.random2, context.nowMs)));
  record.Set("distinct_id", ValueNode::MakeString(input.distinctId));
  if (IsEventType(input.type)) record.Set("event", ValueNode::MakeString(input.eventName));
  record.Set("lib", ValueNode::MakeObject(lib));
  if (input.type == "track_signup") {
    record.Set("original_id", ValueNode::MakeString(input.originalId));
  }
  if (hasProject) record.Set("project", ValueNode::MakeString(project));
  record.Set("properties", ValueNode::MakeObject(properties));
  record.Set("time", ValueNode::MakeInteger(timeMs));
  record.Set("type", ValueNode::MakeString(input.type));
  json = record.ToJson();
  return true;
}

}  // namespace collect_sdk

/*
 * Checks one record's input and writes its JSON text in a single pass. BuildRecord first runs the
 * checks that can reject the record, then settles time and project, and only then writes, so json
 * is untouched on failure. The properties come from walking two sorted maps side by side, the
 * super properties and the record's own, and this relies on both using the same key order.
 * WriteMembers prepares the super properties' text in that order, so they can be copied by index.
 */
#include "analytics/sdk/record.h"

#include "analytics/sdk/validation.h"

#include <charconv>
#include <vector>

namespace collect_sdk {

namespace {

template <size_t N>
void Append(std::string& out, const char (&literal)[N]) {
  // N counts the literal's terminating zero, which must not end up in the JSON.
  out.append(literal, N - 1);
}

void AppendInteger(std::string& out, int64_t value) {
  char buffer[24];
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, r.ptr);
}

std::string CheckProperties(const ObjectNode& properties) {
  for (const auto& [key, value] : properties.Members()) {
    std::string problem = CheckVariableName("Property Key", key);
    if (!problem.empty()) return problem;
    // Only keys starting with $ can be one of the two special names, so the others skip the
    // comparisons. The index is valid even for an empty key, where it yields the terminating zero.
    if (key[0] != '$') continue;
    if (key == "$time" && value.kind() != ValueNode::Kind::DateTime) {
      return "The property '$time' should be DateTime type.";
    }
    if (key == "$project" && value.kind() != ValueNode::Kind::String) {
      return "The property '$project' should be String type.";
    }
  }
  return {};
}

// Only these types carry an "event" member and take in the super properties; profile records hold
// just what they were given.
bool IsEventType(const std::string& type) { return type == "track" || type == "track_signup"; }

}  // namespace

std::vector<std::string> WriteMembers(const ObjectNode& object) {
  std::vector<std::string> out;
  out.reserve(object.Size());
  for (const auto& [key, value] : object.Members()) {
    std::string fragment;
    WriteJsonString(fragment, key);
    fragment += ':';
    value.WriteJson(fragment);
    out.push_back(std::move(fragment));
  }
  return out;
}

// The parts occupy separate decimal places. With random1 250, random2 1500 and a time ending in
// 2345 they are 52, 501 and 2345, giving 525012345. A small first part makes the number shorter,
// as no leading zeros are kept.
int64_t MakeTrackId(uint32_t random1, uint32_t random2, int64_t nowMs) {
  const int64_t two = (random1 % 99 + 100) % 100;
  const int64_t three = (random2 % 999 + 1000) % 1000;
  int64_t four = nowMs % 10000;
  // The remainder of a time before 1970 is negative in C++; -1 becomes 9999.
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

  // The record is written straight from the super and given properties, without
  // building a merged copy: this runs for every record a report makes.
  const ObjectNode empty;
  const bool isEvent = IsEventType(input.type);
  const bool isSignUp = input.type == "track_signup";
  // Both choices are const objects, so base refers to one of them without copying the map.
  const ObjectNode& base = isEvent && context.superProperties ? *context.superProperties : empty;
  const ObjectNode& given = input.properties;

  static const std::string kLoginKey = "$is_login_id";
  static const std::string kTimeKey = "$time";
  static const std::string kProjectKey = "$project";
  static const ValueNode kTrue = ValueNode::MakeBool(true);

  int64_t timeMs = context.nowMs;
  const ValueNode* time = given.Find(kTimeKey);
  if (!time) time = base.Find(kTimeKey);
  // The kind is tested again because CheckProperties saw only the given properties; a super
  // property "$time" of another kind is ignored and the clock's time stays.
  if (time && time->kind() == ValueNode::Kind::DateTime) {
    // Milliseconds since 1970 must fit the record's 64-bit time.
    constexpr int64_t kLimit = (INT64_MAX - INT32_MAX) / 1000;
    // Subtracting INT32_MAX in the limit leaves room for the milliseconds, so the sum below cannot
    // overflow at either end.
    if (time->integer() > kLimit || time->integer() < -kLimit) {
      error = "The property '$time' is out of range.";
      return false;
    }
    timeMs = time->integer() * 1000 + time->milliseconds();
  }
  const ValueNode* project = given.Find(kProjectKey);
  if (!project) project = base.Find(kProjectKey);
  if (project && project->kind() != ValueNode::Kind::String) project = nullptr;

  json.clear();
  json.reserve(256 + 40 * (base.Size() + given.Size()));
  Append(json, "{\"_track_id\":");
  // Uses the clock even when "$time" sets the record's own time.
  AppendInteger(json, MakeTrackId(context.random1, context.random2, context.nowMs));
  Append(json, ",\"distinct_id\":");
  WriteJsonString(json, input.distinctId);
  if (isEvent) {
    Append(json, ",\"event\":");
    WriteJsonString(json, input.eventName);
  }
  Append(json, ",\"lib\":{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.9\"}");
  if (isSignUp) {
    Append(json, ",\"original_id\":");
    WriteJsonString(json, input.originalId);
  }
  if (project) {
    Append(json, ",\"project\":");
    project->WriteJson(json);
  }

  // The members of base and given in key order, given winning, without "$time" and
  // "$project"; "$is_login_id" joins in its place when the id is a login id. Super
  // properties come already written when the caller keeps them so.
  Append(json, ",\"properties\":{");
  // With a differing count the index would pair keys with the wrong text, so the values are
  // written anew. This is also the case for profile records, whose base is empty while the
  // caller's fragments are not.
  const std::vector<std::string>* fragments =
      context.superFragments && context.superFragments->size() == base.Size()
          ? context.superFragments
          : nullptr;
  bool first = true;
  // Starts as true for an id that is no login id, which switches off both places that add the key.
  bool loginWritten = !context.isLoginId;
  auto writeMember = [&](const std::string& key, const ValueNode& value,
                         const std::string* fragment) {
    // Relies on being called with ascending keys. With "$city" and "$os" the login key is written
    // just before "$os", the first key that is not smaller.
    if (!loginWritten && kLoginKey <= key) {
      loginWritten = true;
      if (!first) json += ',';
      first = false;
      WriteJsonString(json, kLoginKey);
      json += ':';
      kTrue.WriteJson(json);
      // A property of the same name is replaced by true, so the key does not appear twice.
      if (key == kLoginKey) return;
    }
    if (key[0] == '$' && (key == kTimeKey || key == kProjectKey)) return;
    if (!first) json += ',';
    first = false;
    if (fragment) {
      json += *fragment;
      return;
    }
    WriteJsonString(json, key);
    json += ':';
    value.WriteJson(json);
  };
  auto b = base.Members().begin(), bEnd = base.Members().end();
  auto g = given.Members().begin(), gEnd = given.Members().end();
  size_t bIndex = 0;
  while (b != bEnd || g != gEnd) {
    // An exhausted side loses, so the other is drained. With base keys a and c and given keys b
    // and c, a comes from base, then b and c from given.
    const int order = g == gEnd ? -1 : b == bEnd ? 1 : b->first.compare(g->first);
    if (order < 0) {
      writeMember(b->first, b->second, fragments ? &(*fragments)[bIndex] : nullptr);
      ++b, ++bIndex;
    } else {
      // The base member with the same key is passed over. Its index moves along too, or later
      // fragments would belong to other keys.
      if (order == 0) ++b, ++bIndex;
      writeMember(g->first, g->second, nullptr);
      ++g;
    }
  }
  // Reached when all keys sort before the login key or there are no properties, so the loop never
  // met its place.
  if (!loginWritten) {
    if (!first) json += ',';
    WriteJsonString(json, kLoginKey);
    json += ':';
    kTrue.WriteJson(json);
  }
  Append(json, "},\"time\":");
  AppendInteger(json, timeMs);
  Append(json, ",\"type\":");
  WriteJsonString(json, input.type);
  json += '}';
  return true;
}

}  // namespace collect_sdk

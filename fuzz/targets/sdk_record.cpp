// Records through the SDK's checks and its JSON writer. Whatever the properties, the
// distinct id, the event name and the super properties hold, a record that passes the
// checks must be JSON that a strict parser reads back to the same values.
#include "fuzz_support.h"

#include "analytics/sdk/collect_sdk.h"
#include "analytics/sdk/record.h"
#include "analytics/sdk/validation.h"

#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using collect_sdk::ObjectNode;
using collect_sdk::PropertiesNode;
using collect_sdk::ValueNode;

// Any 64-bit pattern can come out, including NaN, the infinities and negative zero:
// 0x7FF0000000000000 gives infinity. memcpy copies the bits without breaking the aliasing rules.
double NumberFrom(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Properties through the setters that check them; objects nest once.
void FillProperties(fuzz::Input& in, PropertiesNode& p, int members, bool nest) {
  // The count is an upper limit, since the loop also ends once the input is used up.
  for (int i = 0; i < members && in.Left() > 0; ++i) {
    const uint8_t op = in.Byte();
    const std::string key = in.Text();
    switch (op % 7) {
      case 0: p.SetString(key, in.Text()); break;
      case 1: p.SetInteger(key, static_cast<int64_t>(in.U64())); break;
      case 2: p.SetNumber(key, NumberFrom(in.U64())); break;
      case 3: p.SetBool(key, in.Bool()); break;
      case 4: {
        // Read in a statement of its own, because C++ leaves the order of evaluating arguments
        // open: two reads inside one call could swap their bytes between compilers.
        const int64_t seconds = static_cast<int64_t>(in.U64());
        p.SetDateTime(key, seconds, static_cast<int>(in.U32()));
        break;
      }
      case 5: {
        // Zero to three items, so the empty list is covered too.
        std::vector<std::string> items(in.Byte() % 4);
        for (auto& item : items) item = in.Text();
        p.SetList(key, items);
        break;
      }
      case 6: {
        PropertiesNode inner;
        // The inner call passes false, so an object inside an object is still set but stays empty,
        // and the recursion ends at that depth.
        if (nest) FillProperties(in, inner, in.Byte() % 4, false);
        p.SetObject(key, inner);
        break;
      }
    }
  }
}

// Compares by the kind that was set, not by what the parser found, and calls itself for object
// members. The switch has no default, so a new kind needs its own case or its values go
// uncompared.
void CheckValue(const ValueNode& expected, const Json::Value& got) {
  switch (expected.kind()) {
    case ValueNode::Kind::String:
      FUZZ_CHECK(got.isString() && got.asString() == expected.string());
      break;
    case ValueNode::Kind::Integer:
      FUZZ_CHECK(got.isInt64() && got.asInt64() == expected.integer());
      break;
    case ValueNode::Kind::Number: {
      // Numbers are written as printf's "%g" writes them.
      char text[64];
      // "%g" keeps six significant digits, so the original double may not come back: 1234567 is
      // written as 1.23457e+06 and reads as 1234570. The expected value therefore takes the same
      // way through text.
      std::snprintf(text, sizeof text, "%g", expected.number());
      FUZZ_CHECK(got.isNumeric() && got.asDouble() == std::strtod(text, nullptr));
      break;
    }
    case ValueNode::Kind::Bool:
      FUZZ_CHECK(got.isBool() && got.asBool() == expected.boolean());
      break;
    case ValueNode::Kind::DateTime:
      // Only the JSON type is compared here, not the formatted date.
      FUZZ_CHECK(got.isString());
      break;
    case ValueNode::Kind::List:
      // The equal sizes also keep the index into the expected list in range below.
      FUZZ_CHECK(got.isArray() && got.size() == expected.list().size());
      for (Json::ArrayIndex i = 0; i < got.size(); ++i)
        FUZZ_CHECK(got[i].isString() && got[i].asString() == expected.list()[i]);
      break;
    case ValueNode::Kind::Object:
      // Equal sizes together with every expected key being present rule out extra members.
      FUZZ_CHECK(got.isObject() && got.size() == expected.object().Size());
      for (const auto& [key, value] : expected.object().Members()) {
        FUZZ_CHECK(got.isMember(key));
        CheckValue(value, got[key]);
      }
      break;
  }
}

bool ParseStrict(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  // Strict mode also refuses duplicate keys, text after the root value and NaN or infinity
  // literals, which a lenient parser could let through unnoticed.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  static const char* const kTypes[] = {"track", "track_signup", "profile_set", "profile_set_once",
                                       "profile_increment", "profile_append", "profile_unset",
                                       "profile_delete"};
  collect_sdk::RecordInput input;
  const uint8_t typeChoice = in.Byte();
  // Bytes 0 to 239 choose each of the eight types equally often (17 gives 17 % 8 = 1,
  // "track_signup"); 240 to 255 take the type from the input, so unknown types are tried as well.
  input.type = typeChoice < 8 * 30 ? kTypes[typeChoice % 8] : in.Text();
  // The order of these reads is the input's layout; changing it gives saved corpus files another
  // meaning.
  input.eventName = in.Text();
  input.distinctId = in.Text();
  input.originalId = in.Text();
  collect_sdk::RecordContext context;
  context.isLoginId = in.Bool();
  context.nowMs = static_cast<int64_t>(in.U64());
  context.random1 = in.U32();
  context.random2 = in.U32();
  PropertiesNode super;
  FillProperties(in, super, in.Byte() % 4, true);
  // Registration refuses super properties with a key that is not a variable name.
  bool registrable = true;
  for (const auto& member : super.Members())
    registrable = registrable && collect_sdk::CheckVariableName("Property Key", member.first).empty();
  if (!registrable) super = PropertiesNode();
  // Written after the possible reset above, so that the fragments and the node describe the same
  // properties. The context holds pointers to both, so they must outlive BuildRecord.
  const std::vector<std::string> fragments = collect_sdk::WriteMembers(super);
  context.superProperties = &super;
  // The checks below are the same with and without the fragments, so both ways must give equal
  // records.
  if (in.Bool()) context.superFragments = &fragments;
  FillProperties(in, input.properties, 64, true);

  std::string json, error;
  if (!collect_sdk::BuildRecord(input, context, json, error)) {
    // A refused record is a valid outcome, provided that it comes with a reason.
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  Json::Value record;
  FUZZ_CHECK(ParseStrict(json, record));
  FUZZ_CHECK(record.isObject());
  // Looking up an absent member yields a null value, so the type test also catches a missing
  // field.
  FUZZ_CHECK(record["type"].isString() && record["type"].asString() == input.type);
  FUZZ_CHECK(record["distinct_id"].isString() && record["distinct_id"].asString() == input.distinctId);
  FUZZ_CHECK(record["time"].isInt64());
  const bool isEvent = input.type == "track" || input.type == "track_signup";
  if (isEvent) FUZZ_CHECK(record["event"].isString() && record["event"].asString() == input.eventName);
  if (input.type == "track_signup")
    FUZZ_CHECK(record["original_id"].isString() && record["original_id"].asString() == input.originalId);

  // The properties: the super properties (events only) under the given ones, without
  // "$time" and "$project", with "$is_login_id" for a login id.
  ObjectNode expected;
  if (isEvent) expected.Merge(super);
  expected.Merge(input.properties);
  // Done before the removals below, as the pointer refers to a member of the expected node. A
  // "$project" that is not a string is not compared.
  if (const ValueNode* project = expected.Find("$project")) {
    if (project->kind() == ValueNode::Kind::String) CheckValue(*project, record["project"]);
  }
  expected.Remove("$time");
  expected.Remove("$project");
  if (context.isLoginId) expected.Set("$is_login_id", ValueNode::MakeBool(true));
  const Json::Value& properties = record["properties"];
  FUZZ_CHECK(properties.isObject() && properties.size() == expected.Size());
  for (const auto& [key, value] : expected.Members()) {
    FUZZ_CHECK(properties.isMember(key));
    CheckValue(value, properties[key]);
  }
  return 0;
}

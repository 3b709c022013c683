// Record building, validation, the JSON writer, the queue, the staging file and the
// batch encoding of the collection SDK.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <ctime>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "analytics/sdk/collect_sdk.h"
#include "analytics/sdk/record.h"
#include "analytics/sdk/record_queue.h"
#include "analytics/sdk/staging.h"
#include "analytics/sdk/validation.h"
#include "analytics/sdk/wire.h"
#include "base/percent_encoding.h"
#include "base/tests/test_support.h"
#include "base/text.h"

namespace collect_sdk {
namespace {

// Seconds since 1970 for a local wall-clock time, so the expected date texts hold in whatever time
// zone the tests run.
int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

std::string ValueJson(const ValueNode& value) {
  std::string out;
  value.WriteJson(out);
  return out;
}

// Numbers read as the C library's "%g" writes them, over a sweep of magnitudes, digit
// patterns and ties.
TEST(JsonWriter, NumbersMatchPrintfGeneralForm) {
  std::vector<double> values = {0.5e-4, 0.000125, 1.25, 2.5, 3.5, 0.15, 1234565, 123456.5,
                                1e-320, 4.9e-324, 1.7976931348623157e308, 1e16, 1e21};
  uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < 20000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1, which a
    // double holds exactly.
    const double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0;
    // The remainder 0 to 39 becomes a decimal exponent from -20 to 19, which covers both the fixed
    // and the exponent form.
    const int exponent = static_cast<int>((state >> 3) % 40) - 20;
    values.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
    // At most three decimals remain: a mantissa of 0.5 with i % 12 equal to 4 gives 5000 and then
    // 5.
    values.push_back(std::round(mantissa * std::pow(10.0, i % 12)) / 1000);  // few digits
  }
  for (const double v : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%g", v);
    ASSERT_EQ(ValueJson(ValueNode::MakeNumber(v)), expected) << std::hexfloat << v;
  }
}

// %g keeps six significant digits and uses the fixed form for decimal exponents from -4 to 5,
// judged after rounding: 999999.5 rounds to 1000000, whose exponent is 6, so 1e+06 is expected,
// while 0.000099999996 rounds up to 0.0001 and stays fixed. Integers are written in full;
// -9007199254740993 has no exact double, so a detour through double would change it.
TEST(JsonWriter, ValuesAreWrittenExactly) {
  ObjectNode nested;
  nested.Set("b", ValueNode::MakeInteger(2));
  nested.Set("a", ValueNode::MakeBool(false));
  struct Case {
    const char* name;
    ValueNode value;
    std::string json;
  } cases[] = {
      {"number 3.5", ValueNode::MakeNumber(3.5), "3.5"},
      {"number third", ValueNode::MakeNumber(1.0 / 3), "0.333333"},
      {"number million", ValueNode::MakeNumber(1e6), "1e+06"},
      {"number small", ValueNode::MakeNumber(0.00001), "1e-05"},
      {"number whole", ValueNode::MakeNumber(-2), "-2"},
      {"number rounded", ValueNode::MakeNumber(123456789), "1.23457e+08"},
      {"number zero", ValueNode::MakeNumber(0.0), "0"},
      {"number negative zero", ValueNode::MakeNumber(-0.0), "-0"},
      {"number largest fixed", ValueNode::MakeNumber(999999), "999999"},
      {"number rounds up to exponent", ValueNode::MakeNumber(999999.5), "1e+06"},
      {"number carry in fraction", ValueNode::MakeNumber(9.9999996), "10"},
      {"number tenth", ValueNode::MakeNumber(0.1), "0.1"},
      {"number smallest fixed", ValueNode::MakeNumber(0.0001), "0.0001"},
      {"number just below fixed", ValueNode::MakeNumber(0.000099999996), "0.0001"},
      {"number negative fraction", ValueNode::MakeNumber(-0.00012345678), "-0.000123457"},
      {"number 1e15", ValueNode::MakeNumber(1e15), "1e+15"},
      {"number 2^53", ValueNode::MakeNumber(9007199254740992.0), "9.0072e+15"},
      {"number three-digit exponent", ValueNode::MakeNumber(1.5e300), "1.5e+300"},
      {"number tiny", ValueNode::MakeNumber(-2.5e-310), "-2.5e-310"},
      {"number half rounds to even", ValueNode::MakeNumber(0.5), "0.5"},
      {"number just under a tie", ValueNode::MakeNumber(1.0000005), "1"},
      {"number exact tie to even", ValueNode::MakeNumber(1234565), "1.23456e+06"},
      {"number task time", ValueNode::MakeNumber(12.5 + 100.0 / 7), "26.7857"},
      {"integer", ValueNode::MakeInteger(-9007199254740993LL), "-9007199254740993"},
      {"integer max", ValueNode::MakeInteger(INT64_MAX), "9223372036854775807"},
      {"escapes", ValueNode::MakeString("q\"b\\\b\t\n\f\r"), "\"q\\\"b\\\\\\b\\t\\n\\f\\r\""},
      {"other bytes unchanged", ValueNode::MakeString("/\x01\x7f\xc3\xa9<\x1f"),
       "\"/\x01\x7f\xc3\xa9<\x1f\""},
      {"list", ValueNode::MakeList({"x", "y\"z"}), "[\"x\",\"y\\\"z\"]"},
      {"empty list", ValueNode::MakeList({}), "[]"},
      {"true", ValueNode::MakeBool(true), "true"},
      {"object in key order", ValueNode::MakeObject(nested), "{\"a\":false,\"b\":2}"},
      {"date-time", ValueNode::MakeDateTime(LocalSeconds(2021, 3, 5, 14, 7, 9), 250),
       "\"2021-03-05 14:07:09.250\""},
      {"date-time padded", ValueNode::MakeDateTime(LocalSeconds(2009, 1, 2, 3, 4, 5), 7),
       "\"2009-01-02 03:04:05.007\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ValueJson(c.value), c.json);
  }
}

// Keys sort by unsigned byte: $ is 0x24, B 0x42, a 0x61, k 0x6b and the first byte of the accented
// key 0xc3. Comparing signed chars would put that last key first.
TEST(JsonWriter, ObjectKeysInByteOrderWithReplacement) {
  ObjectNode o;
  o.Set("\xc3\xa9", ValueNode::MakeInteger(3));
  o.Set("a", ValueNode::MakeInteger(2));
  o.Set("B", ValueNode::MakeInteger(1));
  o.Set("$x", ValueNode::MakeInteger(0));
  // The second value for a replaces the integer 2, and the key still appears once in the output.
  o.Set("a", ValueNode::MakeString("new"));
  o.Set("k\"\n", ValueNode::MakeObject(ObjectNode()));
  EXPECT_EQ(o.ToJson(), "{\"$x\":0,\"B\":1,\"a\":\"new\",\"k\\\"\\n\":{},\"\xc3\xa9\":3}");
}

// Text passes when it is well-formed UTF-8 whose ASCII control characters are limited to tab, line
// feed and carriage return. The table sits on the limits: e0 9f bf is an overlong form just below
// the valid e0 a0 80, ed a0 80 is the first surrogate, and f4 90 80 80 lies just beyond U+10FFFF.
TEST(Validation, Utf8Text) {
  struct Case {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"", true}, {"plain text", true}, {"\t\n\r", true}, {"\xc3\xa9", true},
      {"\xe4\xb8\xad\xe6\x96\x87", true}, {"\xe0\xa0\x80", true}, {"\xed\x9f\xbf", true},
      {"\xef\xbf\xbf", true}, {"\xf0\x90\x80\x80", true}, {"\xf4\x8f\xbf\xbf", true},
      {"\x01", false}, {"\x08", false}, {"\x0b", false}, {"\x0c", false}, {"\x1f", false},
      {"\x7f", false}, {"\x80", false}, {"\xc0\x80", false}, {"\xc1\xbf", false},
      {"\xc3", false}, {"\xc3\x41", false}, {"\xe0\x9f\xbf", false}, {"\xed\xa0\x80", false},
      {"\xe4\xb8", false}, {"\xe4\xb8\x41", false}, {"\xf0\x8f\xbf\xbf", false},
      {"\xf4\x90\x80\x80", false}, {"\xf5\x80\x80\x80", false}, {"\xff", false},
      {"ok\xf0\x90\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(IsValidUtf8Text(c.bytes), c.valid);
  }
  // The length is given because a plain literal would stop at the zero byte and test only the
  // valid a.
  EXPECT_FALSE(IsValidUtf8Text(std::string("a\0b", 3)));
}

// A refused property writes one line to stderr and is left out, while the others stay. One bad
// element refuses a whole list, so of the seven calls only keep, null and n leave a property
// behind.
TEST(Properties, RefusedStringsAreLeftOutWithTheirMessage) {
  const std::string longest(8192, 'x');
  const std::string tooLong(8193, 'y');
  PropertiesNode p;
  testing::internal::CaptureStderr();
  p.SetString("keep", longest);
  p.SetString("long", tooLong);
  p.SetString("bad", "a\x01z");
  p.SetList("list", {"fine", "\xc3"});
  p.SetNumber("nan", std::nan(""));
  // A null pointer is accepted without a message, and the key is still set.
  p.SetString("null", static_cast<const char*>(nullptr));
  p.SetInteger("n", 5);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "String property 'long' is too long, value: " + tooLong +
                     "\nString property 'bad' is not valid UTF-8 string, value: a\x01z\n"
                     "String property 'list' is not valid UTF-8 string, value: \xc3\n"
                     "Number property 'nan' is not a finite number.\n");
  EXPECT_EQ(p.Size(), 3u);
  EXPECT_TRUE(p.Has("keep"));
  EXPECT_TRUE(p.Has("null"));
  EXPECT_TRUE(p.Has("n"));
}

// Pins the clock and both random numbers, so that _track_id is 372341234 in the expected records
// and whole records can be compared as text. The context holds only a pointer to super, which must
// outlive it.
RecordContext Context(const ObjectNode* super = nullptr, bool login = false) {
  RecordContext c;
  c.superProperties = super;
  c.isLoginId = login;
  c.nowMs = 1700000001234LL;
  c.random1 = 37;
  c.random2 = 234;
  return c;
}

// A single bad key, event name, original id or special property drops the whole record, and
// BuildRecord returns false with the message in error. The rows differ in where the fault sits, so
// that each message is tied to its own check.
TEST(Record, InvalidInputDropsTheRecord) {
  struct Case {
    const char* name;
    std::string type, event, key;
    ValueNode value;
    std::string originalId;
    std::string message;
  } cases[] = {
      {"key starts with a digit", "track", "Ev", "1abc", ValueNode::MakeInteger(1), "",
       "The Property Key need to be a valid variable name."},
      {"key with a hyphen", "profile_set", "", "a-b", ValueNode::MakeInteger(1), "",
       "The Property Key need to be a valid variable name."},
      {"101-byte key", "track", "Ev", std::string(101, 'k'), ValueNode::MakeInteger(1), "",
       "The Property Key is empty or too long, max length is 100"},
      {"empty key", "track", "Ev", "", ValueNode::MakeInteger(1), "",
       "The Property Key is empty or too long, max length is 100"},
      {"$time not a date-time", "track", "Ev", "$time", ValueNode::MakeInteger(5), "",
       "The property '$time' should be DateTime type."},
      {"$project not a string", "profile_set", "", "$project", ValueNode::MakeBool(true), "",
       "The property '$project' should be String type."},
      {"event starts with a digit", "track", "9lives", "k", ValueNode::MakeInteger(1), "",
       "The Event Name need to be a valid variable name."},
      {"empty event", "track", "", "k", ValueNode::MakeInteger(1), "",
       "The Event Name is empty or too long, max length is 100"},
      {"empty original id", "track_signup", "$SignUp", "k", ValueNode::MakeInteger(1), "",
       "The Original ID is empty."},
      {"long original id", "track_signup", "$SignUp", "k", ValueNode::MakeInteger(1),
       std::string(256, 'o'), "The Original ID is too long, max length is 255."},
      {"$time beyond 64-bit milliseconds", "track", "Ev", "$time",
       ValueNode::MakeDateTime(INT64_MAX / 1000, 0), "", "The property '$time' is out of range."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordInput input;
    input.type = c.type;
    input.eventName = c.event;
    input.distinctId = "d";
    input.originalId = c.originalId;
    // A valid property goes in first, which shows that the bad one is not merely left out.
    input.properties.SetInteger("fine", 1);
    input.properties.Set(c.key, c.value);
    std::string json, error;
    EXPECT_FALSE(BuildRecord(input, Context(), json, error));
    EXPECT_EQ(error, c.message);
  }
}

// Names and keys of exactly 100 bytes pass, where 101 fail above. A key may begin with an
// underscore or a dollar sign and hold digits after its first character.
TEST(Record, LimitsThatStillPass) {
  RecordInput input;
  input.type = "track";
  input.eventName = std::string(100, 'E');
  input.distinctId = "d";
  input.properties.SetInteger(std::string(100, 'k'), 1);
  input.properties.SetInteger("_a1$", 1);
  input.properties.SetInteger("$b", 1);
  std::string json, error;
  EXPECT_TRUE(BuildRecord(input, Context(), json, error)) << error;
  EXPECT_TRUE(error.empty());
}

// Follows one track record through all its sources. $time and $project leave the properties and
// become the top-level time and project, the record's own shared value wins over the super
// property, and the login flag adds $is_login_id. The $lib values appear twice, in lib and in
// properties.
TEST(Record, TrackRecordFieldByField) {
  ObjectNode super;
  super.Set("$lib", ValueNode::MakeString("cpp"));
  super.Set("$lib_version", ValueNode::MakeString("0.9"));
  super.Set("shared", ValueNode::MakeString("super"));
  RecordInput input;
  input.type = "track";
  input.eventName = "KvEventClick";
  input.distinctId = "user-1";
  input.properties.SetString("shared", "mine");
  input.properties.SetString("kv_name", "x");
  const int64_t at = LocalSeconds(2021, 3, 5, 14, 7, 9);
  input.properties.SetDateTime("$time", at, 250);
  input.properties.SetString("$project", "demo");
  // The same text with the super properties written in advance, and with an out-of-step
  // set of them (ignored).
  const std::vector<std::string> fragments = WriteMembers(super);
  // One fragment cannot stand for three super properties, so BuildRecord is expected to fall back
  // to super itself.
  const std::vector<std::string> stale = {"\"old\":1"};
  std::string json, error, withFragments, withStale;
  RecordContext context = Context(&super, true);
  ASSERT_TRUE(BuildRecord(input, context, json, error)) << error;
  context.superFragments = &fragments;
  ASSERT_TRUE(BuildRecord(input, context, withFragments, error)) << error;
  EXPECT_EQ(withFragments, json);
  context.superFragments = &stale;
  ASSERT_TRUE(BuildRecord(input, context, withStale, error)) << error;
  EXPECT_EQ(withStale, json);
  EXPECT_EQ(json,
            "{\"_track_id\":372341234,\"distinct_id\":\"user-1\",\"event\":\"KvEventClick\","
            "\"lib\":{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.9\"},"
            "\"project\":\"demo\",\"properties\":{\"$is_login_id\":true,\"$lib\":\"cpp\","
            "\"$lib_version\":\"0.9\",\"kv_name\":\"x\",\"shared\":\"mine\"},\"time\":" +
                std::to_string(at * 1000 + 250) + ",\"type\":\"track\"}");
}

// $is_login_id has to land in byte order among the others, after $a and before z. It also replaces
// a given false, and no stray comma may remain when $time and $project were the only other
// properties.
TEST(Record, LoginFlagJoinsThePropertiesInKeyOrder) {
  ObjectNode super;
  super.Set("$a", ValueNode::MakeInteger(1));
  super.Set("z", ValueNode::MakeInteger(2));
  const std::vector<std::string> fragments = WriteMembers(super);
  struct Case {
    const char* name;
    const ObjectNode* super;
    std::vector<std::pair<std::string, ValueNode>> given;
    std::string properties;
  } cases[] = {
      {"alone", nullptr, {}, "{\"$is_login_id\":true}"},
      {"last", nullptr, {{"$a", ValueNode::MakeInteger(1)}}, "{\"$a\":1,\"$is_login_id\":true}"},
      {"between super", &super, {}, "{\"$a\":1,\"$is_login_id\":true,\"z\":2}"},
      {"given false is overridden", &super, {{"$is_login_id", ValueNode::MakeBool(false)}},
       "{\"$a\":1,\"$is_login_id\":true,\"z\":2}"},
      {"after removed $time", nullptr,
       {{"$time", ValueNode::MakeDateTime(1, 0)}, {"$project", ValueNode::MakeString("p")}},
       "{\"$is_login_id\":true}"},
      {"given wins over super", &super, {{"z", ValueNode::MakeString("g")}},
       "{\"$a\":1,\"$is_login_id\":true,\"z\":\"g\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordInput input;
    input.type = "track";
    input.eventName = "E";
    input.distinctId = "d";
    for (const auto& [key, value] : c.given) input.properties.Set(key, value);
    RecordContext context = Context(c.super, true);
    if (c.super) context.superFragments = &fragments;
    std::string json, error;
    ASSERT_TRUE(BuildRecord(input, context, json, error)) << error;
    // Skips the 13 characters of the quoted key and its colon; time is the next top-level key in
    // order, so the cut ends after the closing brace.
    const size_t at = json.find("\"properties\":") + 13;
    EXPECT_EQ(json.substr(at, json.find(",\"time\":") - at), c.properties);
  }
}

// Sign-up records carry original_id and the super properties; profile records carry neither those
// nor an event. Both still get a full lib object, although the super properties here hold no $lib.
TEST(Record, SignUpAndProfileRecords) {
  ObjectNode super;
  super.Set("s", ValueNode::MakeInteger(1));
  RecordInput signup;
  signup.type = "track_signup";
  signup.eventName = "$SignUp";
  signup.distinctId = "login";
  signup.originalId = "anon";
  std::string json, error;
  ASSERT_TRUE(BuildRecord(signup, Context(&super), json, error)) << error;
  EXPECT_EQ(json,
            "{\"_track_id\":372341234,\"distinct_id\":\"login\",\"event\":\"$SignUp\","
            "\"lib\":{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.9\"},"
            "\"original_id\":\"anon\",\"properties\":{\"s\":1},\"time\":1700000001234,"
            "\"type\":\"track_signup\"}");

  RecordInput profile;
  profile.type = "profile_increment";
  profile.distinctId = "d";
  profile.properties.SetInteger("count", 2);
  // json still holds the sign-up record, so the comparison also shows that BuildRecord replaces
  // the text instead of appending.
  ASSERT_TRUE(BuildRecord(profile, Context(&super), json, error)) << error;
  EXPECT_EQ(json,
            "{\"_track_id\":372341234,\"distinct_id\":\"d\","
            "\"lib\":{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.9\"},"
            "\"properties\":{\"count\":2},\"time\":1700000001234,\"type\":\"profile_increment\"}");
}

// The id is r1 mod 99, r2 mod 999 in three digits and now mod 10000 in four digits, joined and
// read as one number. The first row gives 37, 234 and 1234, hence 372341234. In the last row
// 4294967295 gives 3 and 561, and the time gives 6789, hence 35616789.
TEST(Record, TrackIdDigits) {
  struct Case {
    uint32_t r1, r2;
    int64_t now;
    int64_t id;
  } cases[] = {
      {37, 234, 1700000001234LL, 372341234},
      {0, 5, 1700000000042LL, 50042},  // leading zeros vanish
      {98, 998, 9999, 989989999},
      {99, 999, 10000, 0},  // 99 mod 99 and 999 mod 999 are 0
      {4294967295u, 4294967295u, 123456789, 35616789},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r2 << " " << c.now);
    EXPECT_EQ(MakeTrackId(c.r1, c.r2, c.now), c.id);
  }
}

// Traces the queue at its default capacity of 1024: 30 taken out of a full queue leave 994, ten
// pushes make 1004, and so 20 of the 30 fit back.
TEST(Queue, BoundedWithOldestDroppedAndBatchesPutBack) {
  RecordQueue queue;
  for (int i = 0; i < 1025; ++i) queue.Push(std::to_string(i));
  ASSERT_EQ(queue.Size(), 1024u);
  EXPECT_EQ(queue.Snapshot().front(), "1");
  EXPECT_EQ(queue.Snapshot().back(), "1024");

  std::vector<std::string> batch = queue.TakeFront(30);
  ASSERT_EQ(batch.size(), 30u);
  EXPECT_EQ(batch.front(), "1");
  for (int i = 0; i < 10; ++i) queue.Push("new" + std::to_string(i));
  // Room for 20 of the 30: the newest 20 go back in front, in their order.
  queue.PutBack(batch);
  const std::vector<std::string> all = queue.Snapshot();
  ASSERT_EQ(all.size(), 1024u);
  EXPECT_EQ(all[0], "11");
  EXPECT_EQ(all[19], "30");
  EXPECT_EQ(all[20], "31");
  EXPECT_EQ(all.back(), "new9");
  EXPECT_EQ(queue.TakeFront(5000).size(), 1024u);
  EXPECT_TRUE(queue.TakeFront(30).empty());
}

TEST(Staging, PathAndCorruptLinesSkipped) {
  zvtest::TempDir dir(L"sdkstage");
  const std::string folder = Utils::WideToUtf8(dir.path());
  const std::string sep = Utils::WideToUtf8(std::wstring(1, Utils::PathSeparator()));
  EXPECT_EQ(StagingFilePath(folder), folder + sep + kStagingFileName);
  EXPECT_EQ(StagingFilePath(folder + sep), folder + sep + kStagingFileName);
  // q.txt does not exist, so the path is taken as a file and not as a folder.
  EXPECT_EQ(StagingFilePath(folder + sep + "q.txt"), folder + sep + "q.txt");
  EXPECT_EQ(StagingFilePath(""), "");

  // Three lines survive. The cut line lacks its closing brace, {not json} has both braces but does
  // not parse, and the 5000 nested arrays exceed the reader's stack limit of 64. The carriage
  // return after b is stripped, and the last line counts without a newline.
  dir.write(L"s.txt",
            "{\"a\":1}\n"
            "garbage\n"
            "{\"cut\":\n"
            "{not json}\n"
            "{\"b\":2}\r\n"
            "\n"
            "[1]\n"
            "{\"deep\":" + std::string(5000, '[') + std::string(5000, ']') + "}\n"
            "{\"c\":\"\xc3\xa9\"}");
  const std::string file = Utils::WideToUtf8(dir.file(L"s.txt"));
  EXPECT_EQ(ReadStagedRecords(file),
            (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "{\"c\":\"\xc3\xa9\"}"}));
  EXPECT_TRUE(ReadStagedRecords(file + ".missing").empty());

  ASSERT_TRUE(WriteStagedRecords(file, {"{\"x\":1}", "{\"y\":2}"}));
  EXPECT_EQ(ReadStagedRecords(file), (std::vector<std::string>{"{\"x\":1}", "{\"y\":2}"}));
  EXPECT_FALSE(Utils::FileExists(dir.file(L"s.txt.tmp")));
  ASSERT_TRUE(WriteStagedRecords(file, {}));
  EXPECT_EQ(Utils::FileSize(dir.file(L"s.txt")), 0);
  // The parent folder is missing, so the temporary file cannot be opened.
  EXPECT_FALSE(WriteStagedRecords(folder + sep + "no" + sep + "such" + sep + "f.txt", {"{}"}));
}

// The inputs cover each length modulo 3 and so each amount of padding. The bytes fb ff bf split
// into the six-bit values 62, 63, 62 and 63, which reach the last two characters of the alphabet.
TEST(Wire, Base64AndPercentEncoding) {
  struct Case {
    std::string in, base64;
  } vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"}};
  for (const Case& c : vectors) {
    SCOPED_TRACE(c.base64);
    EXPECT_EQ(Base64Encode(c.in), c.base64);
  }
  // In a form body a bare + means a space, so Base64 text must have its + escaped. A space becomes
  // %20 here, and the hex digits are uppercase.
  EXPECT_EQ(Utils::PercentEncode("aZ09-._~+/= %\x80\xff"), "aZ09-._~%2B%2F%3D%20%25%80%FF");
}

TEST(Wire, BodyIsGzipOfTheBatch) {
  const std::vector<std::string> records = {"{\"a\":1}", "{\"b\":\"\xe4\xb8\xad\"}"};
  EXPECT_EQ(JoinBatch(records), "[{\"a\":1},{\"b\":\"\xe4\xb8\xad\"}]");
  EXPECT_EQ(JoinBatch({}), "[]");
  std::string gz, error;
  ASSERT_TRUE(GzipCompress(JoinBatch(records), gz, error)) << error;
  ASSERT_GE(gz.size(), 18u);
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);
  EXPECT_EQ(static_cast<unsigned char>(gz[2]), 8);  // deflate
  EXPECT_EQ(static_cast<unsigned char>(gz[8]), 2);  // maximum compression

  std::string body;
  ASSERT_TRUE(EncodeBatchBody(records, body, error));
  // Compressing the same batch again must give the same bytes, so a header that held the current
  // time would break this comparison.
  EXPECT_EQ(body, "data_list=" + Utils::PercentEncode(Base64Encode(gz)) + "&gzip=1");
}

// Blocks taken while a thread ends, each filled with text, freed by the test.
std::vector<void*> g_scribbled;

// A thread_local made after the SDK's work on a thread: its destructor runs before any
// the SDK registered there. With mingw-w64's emulated thread storage the thread's
// thread_local objects are already freed at that point, so this takes that memory back
// and writes text over it, as another thread's allocation would.
struct ReuseFreedThreadStorage {
  void Arm() {}
  ~ReuseFreedThreadStorage() {
    static const char kText[] = "application/x-www-form-urlencoded";
    // Each round asks for the 256 sizes from 8 to 2048 bytes, so the four rounds take about 1 MiB
    // and are likely to be given blocks of these sizes that were just freed.
    for (int round = 0; round < 4; ++round) {
      for (size_t size = 8; size <= 2048; size += 8) {
        char* block = static_cast<char*>(std::malloc(size));
        if (!block) continue;
        // The - 1 leaves out the terminating zero, so no byte written is zero and a pointer read
        // from the block cannot look null.
        for (size_t i = 0; i < size; ++i) block[i] = kText[i % (sizeof kText - 1)];
        // The block stays allocated, as the allocator could otherwise hand out the same one again.
        // The vector needs no lock because the threads run one at a time.
        g_scribbled.push_back(block);
      }
    }
  }
};

// A thread that flushed (and so compressed a batch) ends as soon as its memory is someone
// else's: nothing the SDK leaves on the thread may use it on the way out.
TEST(Sdk, AThreadThatFlushedEndsWithItsFreedMemoryReused) {
  ASSERT_TRUE(Sdk::Init("", "http://127.0.0.1:9/sa", "d", false));
  for (int i = 0; i < 3; ++i) {
    // Gives the flush a record to encode, since with an empty queue it would return true without
    // posting.
    Sdk::Track("Ev" + std::to_string(i));
    // join returns only after the thread's thread_local destructors have run, so a bad access
    // shows up within the loop.
    std::thread([] {
      EXPECT_FALSE(Sdk::Flush());  // nothing listens there; the batch was encoded first
      static thread_local ReuseFreedThreadStorage reuse;
      reuse.Arm();
    }).join();
  }
  Sdk::Close();
  for (void* block : g_scribbled) std::free(block);
  g_scribbled.clear();
}

// The instance is shared by the whole process, so this test relies on earlier ones having closed
// theirs. Without one, Track, ProfileSet and Close do nothing, and Flush returns false.
TEST(Sdk, NothingHappensWithoutAnInstance) {
  ASSERT_FALSE(Sdk::Exists());
  Sdk::Track("Ev");
  Sdk::ProfileSet("k", 1);
  Sdk::Close();
  EXPECT_FALSE(Sdk::Flush());

  testing::internal::CaptureStderr();
  EXPECT_FALSE(Sdk::Init("", "http://127.0.0.1:9/sa", "", false));
  // 256 bytes is one over the limit; a refused Init leaves no instance behind.
  EXPECT_FALSE(Sdk::Init("", "http://127.0.0.1:9/sa", std::string(256, 'd'), false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "The Distinct ID is empty.\nThe Distinct ID is too long, max length is 255.\n");
  EXPECT_FALSE(Sdk::Exists());

  ASSERT_TRUE(Sdk::Init("", "http://127.0.0.1:9/sa", std::string(255, 'd'), false));
  // Init succeeds again while an instance exists, even with other arguments.
  EXPECT_TRUE(Sdk::Init("", "other", "other", true));
  EXPECT_TRUE(Sdk::Flush());  // empty queue: nothing to post
  Sdk::Close();
  EXPECT_FALSE(Sdk::Exists());
}

}  // namespace
}  // namespace collect_sdk

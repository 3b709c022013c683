// The tracker's plain rules: the text rule, A/B labels, context properties, enumeration
// texts, version names, identity paths, distinct ids, locale values and the log file.
#include "analytics/tracker/KvContextProperties.h"
#include "analytics/tracker/KvException.h"
#include "analytics/tracker/KvIdentity.h"
#include "analytics/tracker/KvText.h"
#include "analytics/tracker/AnalyticsTrackerImpl.h"
#include "analytics/tracker/NativeTrackLogger.h"
#include "analytics/tracker/NativeUserTracker.h"
#include "analytics/tracker/kv_system.h"
#include "base/profile.h"
#include "analytics/sdk/collect_sdk.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

using namespace korvel::analytics;

namespace {

// Calls the tracker's helper functions directly, with no collector and no shared tracker, and
// compares their answers with literal values. Tables of cases are walked in a loop, with
// SCOPED_TRACE naming the row that failed. Refusals go through thrownMessage, which runs an action
// and turns a KvException into its text. An action that throws nothing yields a marker text
// instead, so a missing refusal shows up as a plain mismatch; an exception of another type passes
// through to gtest. The identity and log cases work on files in a temporary folder and depend on
// the order of their steps.
std::string thrownMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const KvException& e) {
    return e.what();
  }
  return "<no exception>";
}

}  // namespace

// The rows sit on both sides of the UTF-8 limits. E0 9F 80 would be a three-byte spelling of
// U+07C0, which fits in two bytes, while E0 A0 80 is U+0800, the first that needs three. ED 9F BF
// is U+D7FF and ED A0 80 would be the surrogate U+D800. The rule is also narrower than UTF-8: DEL
// and control 1 are refused although they are valid ASCII, while tab, LF and CR pass.
TEST(TextRule, AcceptsRuleUtf8AndConvertsTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {"empty", "", true},
      {"ascii with tab, lf, cr", "a b\t\n\r~", true},
      {"two-byte", "\xC2\xA9", true},
      {"chinese", "\xE5\xAE\x89\xE8\xA3\x85", true},
      {"E0 needs A0..BF", "\xE0\x9F\x80", false},
      {"E0 lowest", "\xE0\xA0\x80", true},
      {"ED surrogate refused", "\xED\xA0\x80", false},
      {"ED highest", "\xED\x9F\xBF", true},
      {"F0 needs 90..BF", "\xF0\x8F\x80\x80", false},
      {"F4 beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F4 highest", "\xF4\x8F\xBF\xBF", true},
      {"C1 overlong", "\xC1\x80", false},
      {"cut off", "ab\xE5\xAE", false},
      {"third byte bad", "\xE5\xAE\x41", false},
      {"DEL", "a\x7F", false},
      {"control 1", "\x01", false},
      {"lone continuation", "\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isAcceptedUtf8(c.bytes), c.accepted);
    // Accepted text must come back byte for byte. Refused rows get no expected conversion here,
    // because the result depends on the ANSI code page of the machine.
    if (c.accepted) {
      EXPECT_EQ(toUtf8Text(c.bytes), c.bytes);
    }
  }
  // A byte string that is not UTF-8 is read as ANSI text and becomes valid UTF-8.
  const std::string converted = toUtf8Text("caf\xE9");
  EXPECT_TRUE(isAcceptedUtf8(converted)) << converted;
  // Only the ASCII start is compared: which character E9 becomes differs from one code page to
  // another.
  EXPECT_EQ(converted.substr(0, 3), "caf");
}

TEST(AbLabel, ValidInvalidAndRefused) {
  for (const char* label : {"IN", "A", "A1", "Z9Z"}) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(isValidABValue(label));
  }
  // An empty label is an ordinary "no" and does not throw, unlike the malformed labels below.
  EXPECT_FALSE(isValidABValue(""));
  const struct {
    const char* label;
    const char* message;
  } refused[] = {
      {"ABCD", "value's length is great than 3."},
      {"1A", "First char is not in A to Z"},
      {"Ab", "second char is not in A to Z and 0 to 9"},
      {"AB_", "third char is not in A to Z and 0 to 9"},
  };
  // A row breaks just one rule, so its message shows which check fired: "1A" passes the length
  // check and fails on its first character, "Ab" gets one character further, "AB_" two. A label
  // that only returned false would give the marker text and fail here.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(thrownMessage([&] { isValidABValue(c.label); }), c.message);
  }
}

TEST(ContextProperties, RegistersOnceListsPerKindAndMerges) {
  KvContextProperties properties;
  properties.setProperty("kvc_ab", "IN", {KvEventType::Click, KvEventType::Task});
  // A key is unique across the kinds, not within one: View is free, yet the second registration is
  // refused because Click and Task already hold the key. The next check shows that the refused
  // call left nothing under View.
  EXPECT_EQ(thrownMessage([&] { properties.setProperty("kvc_ab", "XY", {KvEventType::View}); }),
            "Property[kvc_ab] already exist!");
  EXPECT_TRUE(properties.getEventProperties(KvEventType::View).empty());

  // The kinds are handled in list order and a bad one does not undo those before it: "flag" is
  // registered for Click before 15 throws, so Click ends up with two properties, in order of
  // registration.
  EXPECT_EQ(thrownMessage([&] {
              properties.setProperty("flag", true, {KvEventType::Click, static_cast<KvEventType>(15)});
            }),
            "KvEvent[15] overflow!");
  ASSERT_EQ(properties.getEventProperties(KvEventType::Click).size(), 2u);
  EXPECT_EQ(properties.getEventProperties(KvEventType::Click)[1].key, "flag");
  // Reading checks the kind as well, so a value outside the enumeration throws instead of giving
  // an empty list.
  EXPECT_EQ(thrownMessage([&] { properties.getEventProperties(static_cast<KvEventType>(20)); }),
            "KvEvent[20] overflow!");

  // KvDateTime holds milliseconds: 1700000000123 is expected below as second 1700000000 plus 123
  // ms.
  properties.setProperty("when", KvDateTime{1700000000123LL}, {KvEventType::Click});
  properties.setProperty("ratio", 0.5, {KvEventType::Click});
  properties.setProperty("tags", std::vector<std::string>{"a", "b"}, {KvEventType::Click});
  collect_sdk::PropertiesNode node;
  EXPECT_TRUE(properties.mergeInto(node, KvEventType::Click));
  // The JSON lists its keys alphabetically, not in order of registration, where kvc_ab came first.
  // The time text is built with formatLocalTime, so the expectation holds in any time zone.
  EXPECT_EQ(node.ToJson(), "{\"flag\":true,\"kvc_ab\":\"IN\",\"ratio\":0.5,\"tags\":[\"a\",\"b\"],\"when\":\"" +
                               formatLocalTime(1700000000, 123) + "\"}");
  collect_sdk::PropertiesNode empty;
  // Nothing was registered for Launch, and mergeInto reports that by returning false.
  EXPECT_FALSE(properties.mergeInto(empty, KvEventType::Launch));
}

TEST(TimeValues, SecondsOrMillisecondsAsLocalTime) {
  const std::string seconds = formatTimeValue(1700000000);
  const std::string millis = formatTimeValue(1700000000123LL);
  EXPECT_TRUE(std::regex_match(seconds, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.000)"))) << seconds;
  // The first 20 characters are the date, a space, the time and the dot, so both inputs must name
  // the same second: the larger number was read as milliseconds, the smaller one as seconds with
  // .000 added.
  EXPECT_EQ(millis, seconds.substr(0, 20) + "123");
  // 2023-11-14 22:13:20 UTC is the 14th or 15th in every time zone.
  EXPECT_TRUE(seconds.rfind("2023-11-14", 0) == 0 || seconds.rfind("2023-11-15", 0) == 0) << seconds;
}

TEST(Enumerations, TextsAndUnknownValues) {
  // The texts cannot be derived from the enumerator names: Launch gives "PaLaunchPal" and
  // KorvelUserId comes out in lower case. That is why literals are compared.
  EXPECT_EQ(toString(KvEventType::Launch), "PaLaunchPal");
  EXPECT_EQ(toString(KvPaidPlatform::ChinaUnionPay), "ChinaUnionPay");
  EXPECT_EQ(userType(KvUserType::KorvelUserId), "korveluserid");
  EXPECT_EQ(toString(KvUpdateOp::UpgrateEnd), "UpgrateEnd");
  const struct {
    std::function<void()> action;
    const char* message;
    const char* function;
  } cases[] = {
      {[] { toString(static_cast<KvEventType>(15)); }, "Unknown Event [15]!", "toString"},
      {[] { toString(static_cast<KvClickType>(7)); }, "Unknown ClickType [7]!", "toString"},
      {[] { toString(static_cast<KvResult>(-1)); }, "Unknown task result [-1]!", "toString"},
      {[] { userType(static_cast<KvUserType>(12)); }, "Unknown user type [12]!", "userType"},
      {[] { toString(static_cast<KvIoType>(5)); }, "the io type is invalid", "toString"},
      {[] { toString(static_cast<KvCurrency>(11)); }, "Unknown currency [11]!", "toString"},
      {[] { toString(static_cast<KvPaidPlatform>(10)); }, "Unknown paid platform [10]!", "toString"},
      {[] { toString(static_cast<kvIapType>(4)); }, "Unknown kvIapType [4]!", "toString"},
      {[] { toString(static_cast<KvUpdateOp>(5)); }, "Unknown KvUpdateOp [5]!", "toString"},
      {[] { toString(static_cast<KvUpdateResult>(6)); }, "Unknown KvUpdateResult [6]!", "toString"},
      {[] { editionText(2); }, "Unknown edition [2]!", "toString"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // thrownMessage would lose the function name that the exception carries, so the exception is
    // caught here and both parts are compared.
    try {
      c.action();
      ADD_FAILURE() << "no exception";
    } catch (const KvException& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.function(), c.function);
    }
  }
}

TEST(SystemName, VersionNamesAndUserAgent) {
  // An unknown version gives "XP-" whatever the numbers are. A minor number past the known ones
  // takes the last name plus "+", as 6.4 gives "8.1+", and an unknown major number is spelled out,
  // as in "12.3.456". Windows 10 and 11 are both 10.0, so the build decides: 19045 gives "10" and
  // 22631 gives "11".
  const struct {
    bool known;
    unsigned major, minor, build;
    bool is64, r2;
    const char* name;
  } cases[] = {
      {false, 0, 0, 0, false, false, "XP-"}, {true, 4, 0, 1381, false, false, "XP-"},
      {true, 5, 0, 2195, false, false, "2K"}, {true, 5, 1, 2600, false, false, "XP"},
      {true, 5, 2, 3790, true, false, "XP64"}, {true, 5, 2, 3790, false, true, "Server 2003 R2"},
      {true, 5, 2, 3790, false, false, "Server 2003"}, {true, 5, 3, 0, false, false, "XP+"},
      {true, 6, 0, 6002, true, false, "Vista64"}, {true, 6, 0, 6002, false, false, "Vista"},
      {true, 6, 1, 7601, true, false, "7"}, {true, 6, 1, 7601, false, false, "7-32"},
      {true, 6, 2, 9200, true, false, "8"}, {true, 6, 2, 9200, false, false, "8-32"},
      {true, 6, 3, 9600, false, false, "8.1"}, {true, 6, 4, 0, false, false, "8.1+"},
      {true, 10, 0, 19045, true, false, "10"}, {true, 10, 0, 22631, true, false, "11"},
      {true, 10, 1, 0, true, false, "11+"}, {true, 12, 3, 456, true, false, "12.3.456"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(versionNameFor(c.known, c.major, c.minor, c.build, c.is64, c.r2), c.name);
  }
  EXPECT_EQ(userAgentFor("10", true), "Mozilla/5.0(Windows 10; Win64;)");
  EXPECT_EQ(userAgentFor("7-32", false), "Mozilla/5.0(Windows 7-32; Win32;)");
  // Only the first part is compared, since the rest depends on the machine that runs the test.
  EXPECT_EQ(systemName().first, "Windows");
}

TEST(IdentityPaths, DefaultFolderAndRedirection) {
  // The program's file name is replaced by Set.ini, and slashes are turned into the separator that
  // was passed in.
  EXPECT_EQ(redirectionFilePath("C:/Program Files/app/setup.exe", '\\'), "C:\\Program Files\\app\\Set.ini");
  EXPECT_EQ(redirectionFilePath("/opt/app/setup", '/'), "/opt/app/Set.ini");
  // A configured path counts only when it names a folder: "x.ini" has none and falls back to the
  // root just like an empty text, while "D:/data/x.ini" supplies both the file and its folder. In
  // the default form the application name appears twice, in the folder and in the file name. The
  // data folder ends with a separator, so file names can be appended directly.
  const struct {
    const char* configured;
    const char* root;
    const char* dataDir;
    const char* configFile;
  } cases[] = {
      {"", "C:\\Users\\A~1\\AppData\\Local", "C:\\Users\\A~1\\AppData\\Local\\KVLocal\\App\\",
       "C:\\Users\\A~1\\AppData\\Local\\KVLocal\\App\\App_KVSConfigure.ini"},
      {"x.ini", "C:\\D", "C:\\D\\KVLocal\\App\\", "C:\\D\\KVLocal\\App\\App_KVSConfigure.ini"},
      {"", "", "\\KVLocal\\App\\", "\\KVLocal\\App\\App_KVSConfigure.ini"},
      {"D:/data/x.ini", "C:\\D", "D:\\data\\", "D:\\data\\x.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured);
    // Passing the separator explicitly lets Windows paths be checked on any platform.
    const IdentityPaths paths = computeIdentityPaths(c.configured, c.root, "App", '\\');
    EXPECT_EQ(paths.dataDir, c.dataDir);
    EXPECT_EQ(paths.configFile, c.configFile);
  }
}

TEST(IdentityPaths, SetIniBesideTheProgramRedirectsTheIdentityFile) {
  zvtest::TempDir dir(L"kvpaths");
  const std::string root = Utils::WideToUtf8(dir.path());
  const char sep = kvsys::PathSeparator();
  // The program file is never created; its path only tells where to look for Set.ini.
  const std::string program = root + sep + "setup.exe";

  KvTrackerContext plain;
  // Runs before Set.ini is written, so the default folder is chosen. The temporary folder started
  // without KVLocal, so resolvePaths must have created it.
  resolvePaths(plain, "App", program, root, sep);
  EXPECT_EQ(plain.dataDir, root + sep + "KVLocal" + sep + "App" + sep);
  EXPECT_TRUE(kvsys::DirectoryExists(plain.dataDir));

  // Two folder levels that do not exist yet, so that creating the whole chain is checked too.
  const std::string target = root + sep + "shared" + sep + "deep" + sep + "id.ini";
  dir.write(L"Set.ini", "[Install]\r\nDIVizezodEviduvoruIni=" + target + "\r\n");
  KvTrackerContext redirected;
  resolvePaths(redirected, "App", program, root, sep);
  EXPECT_EQ(redirected.configFile, target);
  EXPECT_EQ(redirected.dataDir, root + sep + "shared" + sep + "deep" + sep);
  EXPECT_TRUE(kvsys::DirectoryExists(redirected.dataDir));

  // The identity goes where the redirection points; "ok" in lower case is no login.
  redirected.distinctId = "D1";
  redirected.userId = "u";
  saveIdentity(redirected);
  // Written after saveIdentity so that the save cannot replace it. The tracker itself writes "OK"
  // in capitals, and only that spelling counts as a login.
  Utils::WriteIniString(L"Base", L"isLogined", L"ok", Utils::Utf8ToWide(target));
  KvTrackerContext loaded;
  // Only the file name is set, so whatever the loaded context holds afterwards came from the file
  // or from a default.
  loaded.configFile = target;
  loadIdentity(loaded);
  EXPECT_EQ(loaded.distinctId, "D1");
  EXPECT_EQ(loaded.primaryDistinctId, "D1");  // empty primary takes the distinct id
  EXPECT_EQ(loaded.userId, "u");
  EXPECT_FALSE(loaded.isLogined);

  // 100 characters fit the file's buffer, but 100 euro signs are 300 bytes of UTF-8,
  // more than the SDK takes as an id: such ids count as absent and a new distinct id is
  // issued. (Windows writes a new profile file in the ANSI code page; the euro sign is in
  // both 1252 and 936, where a CJK character would come back as '?'.)
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xE2\x82\xAC";
  Utils::WriteIniString(L"Base", L"DistinctId", Utils::Utf8ToWide(wide), Utils::Utf8ToWide(target));
  Utils::WriteIniString(L"Base", L"UserId", Utils::Utf8ToWide(wide), Utils::Utf8ToWide(target));
  KvTrackerContext damaged;
  damaged.configFile = target;
  loadIdentity(damaged);
  // 36 characters are 32 hex digits and four hyphens, the length of a newly issued id. The user id
  // has no such replacement and stays empty.
  EXPECT_EQ(damaged.distinctId.size(), 36u);
  EXPECT_EQ(damaged.userId, "");
}

TEST(DistinctId, GuidFormAfterDiscardingTheFirstAnswerAndFallback) {
  int calls = 0;
  // The first answer is thrown away even though it has 32 digits, hence two calls. The second is
  // split 8-4-4-4-12 and put into capitals.
  const std::string id = newDistinctId([&] {
    ++calls;
    return calls == 1 ? std::string("00000000000000000000000000000000")
                      : std::string("0123456789abcdef0123456789abcdef");
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(id, "01234567-89AB-CDEF-0123-456789ABCDEF");

  calls = 0;
  // Calls 1 to 4 give nothing and the fifth gives 32 digits: empty answers are asked again until a
  // usable one comes.
  const std::string late = newDistinctId([&] { return ++calls < 5 ? std::string() : std::string(32, 'a'); });
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(late, "AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA");

  calls = 0;
  const std::string fallback = newDistinctId([&] { return ++calls, std::string(); });
  // One discarded answer plus ten tries; after that the id is made without the generator, in lower
  // case with the version digit 4. The pattern leaves the lengths of the first and last groups
  // open.
  EXPECT_EQ(calls, 11);
  EXPECT_TRUE(std::regex_match(fallback, std::regex("[0-9a-f]+-[0-9a-f]+-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]+")))
      << fallback;
  // The fallback must not be a constant, or installations without a generator would share one id.
  EXPECT_NE(newDistinctId([] { return std::string(); }), fallback);

  const std::string real = newDistinctId();
  EXPECT_TRUE(std::regex_match(real, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << real;
}

TEST(Locale, TextOrUserDefault) {
  const UserLocaleSource enUs = [](std::string& l, std::string& c) { return l = "en", c = "US", true; };
  const UserLocaleSource none = [](std::string&, std::string&) { return false; };
  // A text is used only if something stands before its underscore, so "german" and "_CN" both go
  // to the source. "pt_BR" works with a source that fails, and if neither helps all three values
  // stay empty.
  const struct {
    const char* text;
    UserLocaleSource source;
    const char *locale, *language, *country;
  } cases[] = {
      {"", enUs, "en_US", "en", "US"},       {"zh_CN", enUs, "zh_CN", "zh", "CN"},
      {"german", enUs, "en_US", "en", "US"}, {"_CN", enUs, "en_US", "en", "US"},
      {"", none, "", "", ""},                {"pt_BR", none, "pt_BR", "pt", "BR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const KvLocaleValues v = localeValues(c.text, c.source);
    EXPECT_EQ(v.locale, c.locale);
    EXPECT_EQ(v.language, c.language);
    EXPECT_EQ(v.country, c.country);
  }
}

TEST(UserProfile, RefusedKeysAndValues) {
  // The key table decides which kind of call a key accepts: kv_paid_count is a counter and takes
  // no text. Keys outside the table, the empty one included, are refused by name.
  const struct {
    std::function<void()> action;
    const char* message;
  } cases[] = {
      {[] { NativeUserTracker::ProfileUserPropertyString("kv_paid_count", "x"); },
       "user property [kv_paid_count] is string type value, it cannot be accumulated!"},
      {[] { NativeUserTracker::ProfileUserPropertyNumber("kv_unknown", 1); },
       "Not supported user property [kv_unknown]!"},
      {[] { NativeUserTracker::ProfileUserPropertyDateTime("kv_visit_count", 1700000000); },
       "user property [kv_visit_count] is boolean value, it cannot be accumulative!"},
      {[] { NativeUserTracker::ProfileUserPropertyString("", "x"); }, "Not supported user property []!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(thrownMessage(c.action), c.message);
  }
  EXPECT_EQ(NativeUserTracker::keyTable().size(), 44u);
  EXPECT_EQ(NativeUserTracker::keyTable().at("kv_consumption"), KvProfileOp::Increment);
  // SetOnce keeps the first value, which suits an install source, whereas Increment adds up, as
  // for kv_consumption.
  EXPECT_EQ(NativeUserTracker::keyTable().at("$ios_install_source"), KvProfileOp::SetOnce);
}

TEST(TrackLogger, AppendsReadsByLineAndClears) {
  zvtest::TempDir dir(L"kvlog");
  const std::string path = Utils::WideToUtf8(dir.file(L"App_KVSLog.txt"));
  NativeTrackLogger logger;
  logger.open(path);
  ASSERT_TRUE(logger.isOpen());
  // A record takes one line and readRecords counts lines, so breaks inside the text must go: the
  // tab becomes a space, and CR LF together become a single one.
  logger.write("t1", "Click", "{\"a\":\"x\ty\r\nz\"}");
  logger.write("t2", "Task", "{}");
  logger.write("t3", "View", "{}");
  std::vector<KvLogRecord> records;
  logger.readRecords(records, 0, 2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], KvLogRecord("t1", "Click", "{\"a\":\"x y z\"}"));
  EXPECT_EQ(std::get<1>(records[1]), "Task");
  // The vector is replaced, not extended: it held two records and now holds one. Asking for five
  // when one is left is no error.
  logger.readRecords(records, 2, 5);  // continues after the cursor
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::get<0>(records[0]), "t3");
  logger.readRecords(records, 1, 1);  // before the cursor: read again from the start
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::get<0>(records[0]), "t2");

  logger.clear();
  logger.readRecords(records, 0, 10);
  EXPECT_TRUE(records.empty());
  // Clearing leaves one byte, the empty line that the next read skips.
  EXPECT_EQ(Utils::FileSize(dir.file(L"App_KVSLog.txt")), 1);
  logger.write("t4", "Share", "{}");
  logger.readRecords(records, 0, 10);  // the empty line counts but gives nothing
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::get<0>(records[0]), "t4");

  // Opening the same path again keeps the stream; after close() it opens again.
  logger.open(path);
  EXPECT_TRUE(logger.isOpen());
  logger.close();
  EXPECT_FALSE(logger.isOpen());
  logger.open(path);
  ASSERT_TRUE(logger.isOpen());
  logger.write("t5", "View", "{}");
  logger.readRecords(records, 0, 10);
  // Reopening appended to the file: t4 from before close() is still there, ahead of t5.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(std::get<0>(records[1]), "t5");
  // A folder cannot be opened as a log.
  NativeTrackLogger broken;
  // The failed open throws nothing; isOpen() is the only sign of it.
  broken.open(Utils::WideToUtf8(dir.path()));
  EXPECT_FALSE(broken.isOpen());
}

// The path arrives in UTF-8 and is opened by its wide form: a name outside the ANSI code
// page is the file written, not a mangled one beside it.
TEST(TrackLogger, OpensANameOutsideTheCodePage) {
  zvtest::TempDir dir(L"kvlog");
  const std::wstring file = dir.file(L"日志 \u00e9\u0416.txt");
  NativeTrackLogger logger;
  logger.open(Utils::WideToUtf8(file));
  ASSERT_TRUE(logger.isOpen());
  logger.write("t1", "View", "{}");
  std::vector<KvLogRecord> records;
  logger.readRecords(records, 0, 10);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(std::get<0>(records[0]), "t1");
  EXPECT_GT(Utils::FileSize(file), 0);
  logger.clear();
  EXPECT_EQ(Utils::FileSize(file), 1);
}

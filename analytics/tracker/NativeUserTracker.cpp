/*
 * Checks profile properties against a fixed table and passes them to the SDK with the operation
 * the table assigns to the key. A setter first looks up its key, then switches on the operation,
 * and throws for a key it does not find or an operation that does not suit the value's type. The
 * visit and payment functions are fixed sequences of such calls. Each property is a separate SDK
 * call, so an exception midway leaves the earlier ones already handed over.
 */
#include "NativeUserTracker.h"

#include "KvException.h"
#include "KvText.h"
#include "analytics/sdk/collect_sdk.h"

namespace korvel::analytics {
namespace {

// Takes the setter's name so that the exception names the function the caller used. Keys are
// compared exactly, including case and a leading "$".
KvProfileOp lookup(const std::string& key, const char* function) {
  const auto& table = NativeUserTracker::keyTable();
  const auto it = table.find(key);
  if (it == table.end()) KV_THROW(function, "Not supported user property [" + key + "]!");
  return it->second;
}

}  // namespace

// Built once on first use; C++ makes the initialization of a local static safe between threads,
// and the table is constant afterwards, so lookups need no lock. The visit and payment functions
// below depend on their keys being here: a key renamed in one place only makes them throw.
const std::map<std::string, KvProfileOp>& NativeUserTracker::keyTable() {
  static const std::map<std::string, KvProfileOp> table = [] {
    std::map<std::string, KvProfileOp> t;
    // These keys record a first occurrence, hence set once; their "last" counterparts are in the
    // Set group.
    for (const char* key : {"$first_visit_time", "kv_first_visit_date", "$ios_install_source", "kv_first_paid_date"})
      t[key] = KvProfileOp::SetOnce;
    // Values for these keys are amounts to add, not new totals.
    for (const char* key : {"kv_visit_count", "kv_paid_count", "kv_consumption"}) t[key] = KvProfileOp::Increment;
    for (const char* key :
         {"kv_label", "kv_os", "kv_os_version", "kv_manufacturer", "kv_model", "kv_app_store",
          "kv_app_platform", "kv_last_app_id", "kv_last_app_version", "kv_carrier", "kv_last_visit_date",
          "aurora_pushid", "kv_user_id", "kv_user_name", "kv_user_type", "kv_user_nickname",
          "kv_user_portrait", "kv_user_mobilephone", "kv_user_email", "kv_user_weixin", "kv_user_qq",
          "kv_user_did", "kv_user_created", "kv_user_last_login", "kv_user_last_ip", "kv_user_vip_level",
          "kv_user_vip_enddate", "idfa", "imei", "android_id", "oaid", "kv_ip", "kv_country_code",
          "kv_country", "kv_province", "kv_city", "kv_last_paid_date"})
      t[key] = KvProfileOp::Set;
    return t;
  }();
  return table;
}

// Text suits setting but not adding: "kv_os" goes to ProfileSet, while "kv_paid_count" throws
// whatever the text contains, even "1".
void NativeUserTracker::ProfileUserPropertyString(const std::string& key, const std::string& value) {
  switch (lookup(key, "ProfileUserPropertyString")) {
    case KvProfileOp::SetOnce: collect_sdk::Sdk::ProfileSetOnce(key, value); break;
    case KvProfileOp::Increment:
      KV_THROW("ProfileUserPropertyString",
               "user property [" + key + "] is string type value, it cannot be accumulated!");
    case KvProfileOp::Set: collect_sdk::Sdk::ProfileSet(key, value); break;
    case KvProfileOp::Append: collect_sdk::Sdk::ProfileAppend(key, value); break;
  }
}

// An int argument such as the literal 1 selects this overload. A float goes to the double overload
// by promotion, and a 64-bit integer fits neither better, so it needs a cast.
void NativeUserTracker::ProfileUserPropertyNumber(const std::string& key, int value) {
  switch (lookup(key, "ProfileUserPropertyNumber")) {
    case KvProfileOp::SetOnce: collect_sdk::Sdk::ProfileSetOnce(key, value); break;
    case KvProfileOp::Increment: collect_sdk::Sdk::ProfileIncrement(key, value); break;
    case KvProfileOp::Set: collect_sdk::Sdk::ProfileSet(key, value); break;
    case KvProfileOp::Append:
      KV_THROW("ProfileUserPropertyNumber",
               "user property [" + key + "] is number value, it cannot be append to list!");
  }
}

void NativeUserTracker::ProfileUserPropertyNumber(const std::string& key, double value) {
  switch (lookup(key, "ProfileUserPropertyNumber")) {
    case KvProfileOp::SetOnce: collect_sdk::Sdk::ProfileSetOnce(key, value); break;
    // The double is wrapped in a property node for the increment, which keeps its fraction: 9.5
    // for "kv_consumption" is sent as 9.5.
    case KvProfileOp::Increment: {
      collect_sdk::PropertiesNode properties;
      properties.SetNumber(key, value);
      collect_sdk::Sdk::ProfileIncrement(properties);
      break;
    }
    case KvProfileOp::Set: collect_sdk::Sdk::ProfileSet(key, value); break;
    case KvProfileOp::Append:
      KV_THROW("ProfileUserPropertyNumber",
               "user property [" + key + "] is number value, it cannot be append to list!");
  }
}

// The operation is settled before the time is converted, so after these two refusals only set once
// and set remain.
void NativeUserTracker::ProfileUserPropertyDateTime(const std::string& key, int64_t value) {
  const KvProfileOp op = lookup(key, "ProfileUserPropertyDateTime");
  if (op == KvProfileOp::Increment)
    KV_THROW("ProfileUserPropertyDateTime",
             "user property [" + key + "] is boolean value, it cannot be accumulative!");
  if (op == KvProfileOp::Append)
    KV_THROW("ProfileUserPropertyDateTime",
             "user property [" + key + "] is boolean value, it cannot be append to list!");
  int64_t seconds = 0;
  int ms = 0;
  // The size of the number tells its unit: 1700000000123 gives 1700000000 s and 123 ms, while
  // 1700000000 is taken as seconds with 0 ms.
  splitTimeValue(value, seconds, ms);
  collect_sdk::PropertiesNode properties;
  properties.SetDateTime(key, seconds, ms);
  if (op == KvProfileOp::SetOnce) collect_sdk::Sdk::ProfileSetOnce(properties);
  else collect_sdk::Sdk::ProfileSet(properties);
}

// Writes the times first, then the description of system and program. The texts go on as received,
// without the conversion to UTF-8, so the caller must pass text the SDK accepts.
void NativeUserTracker::visitProfile(int64_t nowMs, const std::string& osName, const std::string& osVersion,
                                     const std::string& appStore, const std::string& appName,
                                     const std::string& appVersion) {
  visitTimeProfile(nowMs);
  ProfileUserPropertyString("kv_os", osName);
  ProfileUserPropertyString("kv_os_version", osVersion);
  ProfileUserPropertyString("kv_app_store", appStore);
  ProfileUserPropertyString("kv_app_platform", "Windows");
  ProfileUserPropertyString("kv_last_app_id", appName);
  ProfileUserPropertyString("kv_last_app_version", appVersion);
  // The table makes this key set once, unlike the other texts of a visit.
  ProfileUserPropertyString("$ios_install_source", "zaatfsc_pr=441##cqov=3062##lwn=436");
}

// One moment goes to all three keys, so on a first visit the first and last dates agree. On later
// visits the same calls are made, and the set-once operation is what separates the first dates
// from the last.
void NativeUserTracker::visitTimeProfile(int64_t nowMs) {
  ProfileUserPropertyDateTime("$first_visit_time", nowMs);
  ProfileUserPropertyDateTime("kv_first_visit_date", nowMs);
  ProfileUserPropertyDateTime("kv_last_visit_date", nowMs);
}

// Sends differences, not totals: payments of 10 and 5.5 produce two increments of 1 for the count,
// and increments of 10 and 5.5 for the consumption. The literal 1 takes the int overload, the
// amount the double one. Calling it twice for one payment therefore counts that payment twice.
void NativeUserTracker::paymentProfile(int64_t nowMs, double paidAmount) {
  ProfileUserPropertyNumber("kv_paid_count", 1);
  ProfileUserPropertyNumber("kv_consumption", paidAmount);
  ProfileUserPropertyDateTime("kv_first_paid_date", nowMs);
  ProfileUserPropertyDateTime("kv_last_paid_date", nowMs);
}

}  // namespace korvel::analytics

/*
 * Turns the tracker's enumerations into texts by using a value's number as the index into a table
 * of literals. One template holds the bounds check for these tables and throws when the number
 * lies outside; the input and output directions go through a switch instead. Position alone ties a
 * text to its enumerator, so inserting or reordering values in the enumeration needs the same
 * change in the table here.
 */
#include "KvTypes.h"

#include "KvException.h"

namespace korvel::analytics {
namespace {

// N is deduced from the array, so the accepted range is 0 to N - 1 and grows by itself when a text
// is appended. The refused number goes into the message: 7 given to the four results yields
// "Unknown task result [7]!".
template <size_t N>
std::string textOf(int value, const char* const (&texts)[N], const char* unknownPrefix,
                   const char* function = "toString") {
  // The sign is tested before the cast, since a negative number has no place in the unsigned
  // comparison.
  if (value < 0 || static_cast<size_t>(value) >= N)
    KV_THROW(function, unknownPrefix + std::to_string(value) + "]!");
  return texts[value];
}

}  // namespace

// Launch is 1 and so becomes "PaLaunchPal": the text need not equal the enumerator's name.
std::string toString(KvEventType value) {
  static const char* const texts[] = {"Activity", "PaLaunchPal", "Login", "Click", "View",
                                      "Cashier", "Share", "Task", "File", "Order", "Payment",
                                      "Uninstall", "Update", "Crashed", "AppOpenNotification"};
  return textOf(static_cast<int>(value), texts, "Unknown Event [");
}

std::string toString(KvResult value) {
  static const char* const texts[] = {"Success", "Cancelled", "Fail", "Unknown"};
  return textOf(static_cast<int>(value), texts, "Unknown task result [");
}

std::string toString(KvClickType value) {
  static const char* const texts[] = {"Button", "Banner", "Tutorial", "File", "Others"};
  return textOf(static_cast<int>(value), texts, "Unknown ClickType [");
}

// Hands over its own name because the template would otherwise report "toString" as the failing
// function.
std::string userType(KvUserType value) {
  static const char* const texts[] = {"unknown", "mobilephone", "email",  "weixin",
                                      "qq",      "deviceid",    "baidu",  "huawei",
                                      "apple",   "korveluserid", "google", "facebook"};
  return textOf(static_cast<int>(value), texts, "Unknown user type [", "userType");
}

// A number cast to the type, such as 2, matches neither case and reaches the throw after the
// switch.
std::string toString(KvIoType value) {
  switch (value) {
    case KvIoType::Input: return "Input";
    case KvIoType::Output: return "Output";
  }
  KV_THROW("toString", "the io type is invalid");
}

std::string toString(KvCurrency value) {
  static const char* const texts[] = {"CNY", "USD", "EUR", "HKD", "TWD", "MOP",
                                      "SGD", "JPY", "KRW", "INR", "GBP"};
  return textOf(static_cast<int>(value), texts, "Unknown currency [");
}

std::string toString(KvPaidPlatform value) {
  static const char* const texts[] = {"Alipay", "WeChatPay", "PayPal",   "Tenpay", "CIECC",
                                      "GooglePay", "HuaweiPay", "AppleIAP", "Paddle", "ChinaUnionPay"};
  return textOf(static_cast<int>(value), texts, "Unknown paid platform [");
}

std::string toString(kvIapType value) {
  static const char* const texts[] = {"Consumable", "NonConsumable", "AutoRenewable", "NonRenewable"};
  return textOf(static_cast<int>(value), texts, "Unknown kvIapType [");
}

std::string toString(KvUpdateOp value) {
  static const char* const texts[] = {"UpdateCheck", "DownloadStart", "DownloadEnd", "UpgrateStart",
                                      "UpgrateEnd"};
  return textOf(static_cast<int>(value), texts, "Unknown KvUpdateOp [");
}

std::string toString(KvUpdateResult value) {
  static const char* const texts[] = {"Success", "Cancelled", "Timeout", "Fail", "Latest", "Updateable"};
  return textOf(static_cast<int>(value), texts, "Unknown KvUpdateResult [");
}

std::string editionText(int edition) {
  static const char* const texts[] = {"china", "overseas"};
  return textOf(edition, texts, "Unknown edition [");
}

}  // namespace korvel::analytics

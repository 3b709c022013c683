// The tracker's vocabulary: event kinds, the enumerations sent as text, and the records
// that callers fill for each report. Optional numbers are shared pointers (empty means
// absent); every text passes the text rule before it is sent unless stated otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace korvel::analytics {

// The numbers run from 0 without gaps because they index the text table of toString; a new kind
// goes at the end, together with its text.
enum class KvEventType : int {
  Activity = 0, Launch = 1, Login = 2, Click = 3, View = 4, Cashier = 5, Share = 6, Task = 7,
  File = 8, Order = 9, Payment = 10, Uninstall = 11, Update = 12, Crashed = 13,
  AppOpenNotification = 14,
};
// One more than the last event number (14 + 1), to be raised with each added kind.
constexpr int kEventTypeCount = 15;

// Unknown is a real value with a text of its own. It differs from an empty result pointer in the
// records below, which means that no result was given.
enum class KvResult : int { Success = 0, Cancelled = 1, Fail = 2, Unknown = 3 };
enum class KvClickType : int { Button = 0, Banner = 1, Tutorial = 2, File = 3, Others = 4 };
enum class KvUserType : int {
  Unknown = 0, MobilePhone = 1, Email = 2, Weixin = 3, QQ = 4, DeviceId = 5, Baidu = 6,
  Huawei = 7, Apple = 8, KorvelUserId = 9, Google = 10, Facebook = 11,
};
enum class KvIoType : int { Input = 0, Output = 1 };
// The number picks the currency code by position, so 7 gives "JPY"; changing the order here alone
// would label amounts with the wrong currency.
enum class KvCurrency : int {
  CNY = 0, USD = 1, EUR = 2, HKD = 3, TWD = 4, MOP = 5, SGD = 6, JPY = 7, KRW = 8, INR = 9, GBP = 10,
};
enum class KvPaidPlatform : int {
  Alipay = 0, WeChatPay = 1, PayPal = 2, Tenpay = 3, CIECC = 4, GooglePay = 5, HuaweiPay = 6,
  AppleIAP = 7, Paddle = 8, ChinaUnionPay = 9,
};
enum class kvIapType : int { Consumable = 0, NonConsumable = 1, AutoRenewable = 2, NonRenewable = 3 };
enum class KvUpdateOp : int { UpdateCheck = 0, DownloadStart = 1, DownloadEnd = 2, UpgrateStart = 3, UpgrateEnd = 4 };
enum class KvUpdateResult : int { Success = 0, Cancelled = 1, Timeout = 2, Fail = 3, Latest = 4, Updateable = 5 };

// Texts of the enumerations; an unknown value throws KvException.
std::string toString(KvEventType value);
std::string toString(KvResult value);
std::string toString(KvClickType value);
// Not an overload of toString, so a search for the conversions by that name misses this one.
std::string userType(KvUserType value);
std::string toString(KvIoType value);
std::string toString(KvCurrency value);
std::string toString(KvPaidPlatform value);
std::string toString(kvIapType value);
std::string toString(KvUpdateOp value);
std::string toString(KvUpdateResult value);
// "china" for 0, "overseas" for 1.
std::string editionText(int edition);

// The two indexes are pointers because 0 is a usable index and could not also stand for "none". A
// click whose type the caller leaves alone counts as Others.
struct KvEventClick {
  std::string aname, name;
  KvClickType clickType = KvClickType::Others;
  std::string title, module, position;
  std::shared_ptr<int> tabIndex;
  std::string tabName;
  std::shared_ptr<int> bannerIndex;
  std::string bannerName;
};

struct KvEventView {
  std::string aname, name, title, position;
};

struct KvEventCashier {
  std::string cashierName, cashierTitle, subitem;
};

struct KvEventShare {
  std::string aname, channel, position, sharedName;
  std::shared_ptr<KvResult> result;
};

// An elapsed time of 0 seconds is a measured value; leave the pointer empty when nothing was
// measured.
struct KvEventTask {
  std::string aname, name, reason;
  std::shared_ptr<float> elapsed;  // seconds
  std::shared_ptr<KvResult> result;
};

// Apart from the texts, each member is a pointer, so a caller fills in just what is known about
// the file, for instance width and height without fps.
struct KvEventFile {
  std::string aname, name;
  std::shared_ptr<KvIoType> io;
  std::string ext;
  std::shared_ptr<float> size;
  std::shared_ptr<int> duration;
  std::shared_ptr<float> fps, bps;
  std::shared_ptr<int> width, height, depth;
  std::shared_ptr<KvResult> result;
};

// The amounts are plain floats and cannot be absent: an untouched one reads as 0. The currency is
// optional here, unlike in the payment record.
struct KvEventOrder {
  std::string orderId, subitem, sku, kvSuitId;
  std::shared_ptr<KvCurrency> kvCurrency;
  float originalAmount = 0;
  std::string voucherId;
  float paidAmount = 0;
  std::string cashierName, cashierTitle;
  std::shared_ptr<int> campaignCode;
  float curOriginalAmount = 0, curPaidAmount = 0;
};

// Currency and platform start at the first enumerator, so a payment by other means must set both
// or it reads as CNY through Alipay. The result and the iapType may stay empty.
struct KvEventPayment {
  std::string kvOrderId, subitem, sku;
  KvCurrency kvCurrency = KvCurrency::CNY;
  float originalAmount = 0;
  std::shared_ptr<int> campaignCode;
  std::string voucherId, usedVoucherId;
  float paidAmount = 0;
  std::string kvSuitId, cashierName, cashierTitle;
  KvPaidPlatform paidPlatform = KvPaidPlatform::Alipay;
  std::shared_ptr<KvResult> result;
  std::shared_ptr<kvIapType> iapType;
  float curOriginalAmount = 0, curPaidAmount = 0;
};

// A default record is an UpdateCheck with neither result nor time; the operation itself cannot be
// absent.
struct KvEventUpdate {
  KvUpdateOp op = KvUpdateOp::UpdateCheck;
  std::shared_ptr<KvUpdateResult> result;
  std::shared_ptr<float> elapsed;
};

struct KvAppOpenNotification {
  std::string msgTitle, msgContent, linkUrl, planID, audienceId, planStrategyId, planType, strategyUnitId;
};

// An untouched type converts to the text "unknown" and does not throw, as Unknown is the first
// entry of its table.
struct KvUser {
  std::string id, name;
  KvUserType type = KvUserType::Unknown;
  std::string nickname, portrait, mobilePhone, email, weixin, qq, deviceId;
  // A time left at 0 is not marked as absent; as seconds it means the start of 1970.
  int64_t created = 0, lastLogin = 0;  // seconds
  std::string lastIp;
  int vipLevel = 0;
  int64_t vipEndDate = 0;  // seconds
};

}  // namespace korvel::analytics

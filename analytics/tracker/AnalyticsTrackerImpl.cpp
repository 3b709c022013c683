/*
 * Builds the properties of each report, hands them to the collection SDK and decides when the
 * queued records are posted. A report checks its required fields, fills a PropertiesNode, queues
 * and logs it through track, and ends in scheduleSend, which either only counts or leads to
 * sendPending. init must run before the reports, since it loads the identity, opens the log and
 * starts the SDK. The context holds the identity and the pending count that reports, send threads
 * and the destructor share. The destructor waits for the send threads before it flushes and closes
 * the SDK.
 */
#include "AnalyticsTrackerImpl.h"

#include "KvException.h"
#include "KvIdentity.h"
#include "KvText.h"
#include "NativeUserTracker.h"
#include "kv_system.h"
#include "analytics/sdk/collect_sdk.h"
#include "base/log.h"
#include "base/system.h"

#include <cstdio>
#include <thread>

namespace korvel::analytics {
namespace {

using collect_sdk::PropertiesNode;
using collect_sdk::Sdk;

constexpr const char* kInstallSource = "zaatfsc_pr=441##cqov=3062##lwn=436";

// A text field of a record: written (after the text rule) only when set.
void setText(PropertiesNode& p, const char* key, const std::string& value) {
  // An empty optional field leaves its key out of the record instead of sending an empty text.
  if (!value.empty()) p.SetString(key, toUtf8Text(value));
}
// A text taken as given.
void setRaw(PropertiesNode& p, const char* key, const std::string& value) {
  // Suits values such as m_DlAppName, which the constructor has already passed through toUtf8Text.
  if (!value.empty()) p.SetString(key, value);
}
template <typename T>
void setInteger(PropertiesNode& p, const char* key, const std::shared_ptr<T>& value) {
  // Null means not given. A zero behind the pointer is still written, so a tab index of 0 is kept.
  if (value) p.SetInteger(key, static_cast<int64_t>(*value));
}
template <typename T>
void setNumber(PropertiesNode& p, const char* key, const std::shared_ptr<T>& value) {
  if (value) p.SetNumber(key, static_cast<double>(*value));
}
void setFirstTime(PropertiesNode& p) { p.SetBool("$is_first_time", true); }

// "Unknown" is never sent for tasks and files.
void setDefiniteResult(PropertiesNode& p, const char* key, const std::shared_ptr<KvResult>& result) {
  if (!result) return;
  const int value = static_cast<int>(*result);
  // The test is on the number, so a value outside the enum's names is left out as well.
  if (value >= 0 && value <= 2) p.SetString(key, toString(*result));
}

std::string amountText(float amount) {
  char text[64];
  // Even the largest float needs only 39 digits, a sign, the point and 6 decimals, which fits in
  // 64 bytes. -1.5 gives "-1.500000".
  snprintf(text, sizeof text, "%f", static_cast<double>(amount));
  return text;
}

// One mutex for the whole process, made on first use, because the SDK it guards is also one per
// process.
std::mutex& sendMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string defaultServerUrl() {
  return std::string("https://") + kDefaultCollectionHost + kCollectionPathAndQuery;
}

// The split is at the first underscore: "en_US" gives "en" and "US", and "zh_Hans_CN" gives "zh"
// and "Hans_CN". A locale with no underscore, or with nothing before it, is not used at all, and
// the values come from userLocale instead. If that has no answer either, all three stay empty.
KvLocaleValues localeValues(const std::string& locale, const UserLocaleSource& userLocale) {
  KvLocaleValues values;
  const size_t underscore = locale.find('_');
  if (!locale.empty() && underscore != std::string::npos && underscore > 0) {
    values.locale = locale;
    values.language = locale.substr(0, underscore);
    values.country = locale.substr(underscore + 1);
    return values;
  }
  std::string language, country;
  if (userLocale && userLocale(language, country)) {
    values.language = language;
    values.country = country;
    values.locale = language + "_" + country;
  }
  return values;
}

// Only stores the values, passing each text through toUtf8Text once. No file or SDK is touched and
// nothing is checked until init.
AnalyticsTrackerImpl::AnalyticsTrackerImpl(const KvTrackerConfig& config)
    : m_ServerUrl(toUtf8Text(config.serverUrl)),
      m_AppName(toUtf8Text(config.appName)),
      m_AppVersion(toUtf8Text(config.appVersion)),
      m_AppStore(toUtf8Text(config.appStore)),
      m_DlAppName(toUtf8Text(config.dlAppName)),
      m_DlAppVersion(toUtf8Text(config.dlAppVersion)),
      m_Edition(config.edition),
      m_Context(std::make_unique<KvTrackerContext>()) {
  m_Context->logFile = toUtf8Text(config.logFile);
}

void AnalyticsTrackerImpl::init() {
  // The required values are checked before anything is opened or loaded. When init throws here
  // there is no logger and the SDK has not been started, and the destructor and track test for
  // that.
  if (m_AppName.empty()) KV_THROW("init", "appName is empty");
  if (m_AppVersion.empty()) KV_THROW("init", "appVersion is empty");
  if (m_AppStore.empty()) KV_THROW("init", "appStore is empty");
  KvTrackerContext& c = *m_Context;
  c.pendingRecords = 0;
  // The paths are resolved before the identity is loaded, and dataDir is used again below for the
  // log file and the SDK.
  resolvePaths(c, m_AppName);
  if (m_ServerUrl.empty()) m_ServerUrl = defaultServerUrl();
  loadIdentity(c);
  if (c.serverUrl != m_ServerUrl) {
    // Ids belong to one service: another address starts over from the first id.
    c.userId.clear();
    c.isLogined = false;
    // The primary id survives a change of address and becomes the current id again. Only when
    // there is none is a new id made, and it then fills both places.
    if (!c.primaryDistinctId.empty()) {
      c.distinctId = c.primaryDistinctId;
    } else {
      c.distinctId = newDistinctId();
      c.primaryDistinctId = c.distinctId;
    }
    c.serverUrl = m_ServerUrl;
    // Saved at once together with the new address, so that the next start with this address does
    // not reset the ids again.
    saveIdentity(c);
  }
  // Being logged in requires a user id. Sdk::Init below picks its id by this flag and would
  // otherwise be given an empty one.
  if (c.userId.empty()) c.isLogined = false;
  if (c.logFile.empty()) c.logFile = c.dataDir + m_AppName + "_KVSLog.txt";
  m_Logger = std::make_unique<NativeTrackLogger>();
  // The log is opened before the SDK starts, so a tracker whose SDK start fails still has its
  // logger.
  m_Logger->open(c.logFile);
  if (!Sdk::Init(c.dataDir, m_ServerUrl, c.isLogined ? c.userId : c.distinctId, c.isLogined))
    KV_THROW("init", "collect_sdk::Sdk::Init is failed");
  // These properties go to the running SDK, so they follow Sdk::Init and are not registered when
  // it fails.
  registerStartupProperties();
  writeUninstallInfo(c, m_AppStore, m_AppName, m_AppVersion);
}

void AnalyticsTrackerImpl::registerLocaleProperties(PropertiesNode& p) {
  const KvLocaleValues values = localeValues(m_Context->locale, kvsys::UserLocaleNames);
  // All three keys are written even when their values are empty, unlike optional fields that go
  // through setText.
  p.SetString("kv_l10n_locale", values.locale);
  p.SetString("kv_l10n_language", values.language);
  p.SetString("kv_l10n_country", values.country);
}

void AnalyticsTrackerImpl::registerStartupProperties() {
  PropertiesNode p;
  p.SetString("kv_app_id", m_AppName);
  p.SetString("$app_version", m_AppVersion);
  p.SetString("$app_id", m_AppName);
  p.SetString("kv_app_store", m_AppStore);
  p.SetString("kv_edition", editionText(m_Edition));
  setRaw(p, "kv_dlapp_id", m_DlAppName);
  setRaw(p, "kv_dlapp_version", m_DlAppVersion);
  p.SetString("kv_app_platform", "Windows");
  p.SetString("kv_track_type", "Client");
  p.SetString("kv_sdk_version", "3.3.8");
  p.SetString("kv_sdk", "WindowsCPP");
  p.SetString("$os", "Windows");
  p.SetString("$os_version", systemName().second);
  registerLocaleProperties(p);
  int width = 0, height = 0;
  kvsys::ScreenSize(width, height);
  p.SetInteger("$screen_height", height);
  p.SetInteger("$screen_width", width);
  // Left out while no user is known. trackLogin registers the key when the user first logs in.
  setRaw(p, "kv_user_id", m_Context->userId);
  Sdk::RegisterSuperProperties(p);
}

AnalyticsTrackerImpl::~AnalyticsTrackerImpl() {
  // Must come first: a send thread uses this object and the SDK, both of which are taken down
  // below.
  waitForSendThreads();
  saveIdentity(*m_Context);
  if (m_Context->pendingRecords > 0) {
    // Up to three tries, ending at the first success. After a third failure the shutdown goes on
    // all the same. Sdk::Exists is asked because init may have stopped before the SDK was started.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (Sdk::Exists() && Sdk::Flush()) {
        m_Context->pendingRecords = 0;
        break;
      }
    }
  }
  if (Sdk::Exists()) Sdk::Close();
  m_Context.reset();
  if (m_Logger) m_Logger->close();
  m_Logger.reset();
}

void AnalyticsTrackerImpl::waitForSendThreads() {
  std::unique_lock<std::mutex> lock(m_SendThreadsMutex);
  // The condition is tested before waiting and after each wake-up, so with no threads running this
  // returns at once.
  m_SendThreadsDone.wait(lock, [this] { return m_SendThreads == 0; });
}

// With wait false this only adds to the count. With wait true it flushes on the calling thread if
// the last post succeeded, and on a new thread otherwise. The count tells whether anything is
// pending and is not an exact number of records: a click adds 1 in trackClick and 1 here, so three
// clicks leave 6.
void AnalyticsTrackerImpl::scheduleSend(bool wait) {
  if (!wait) {
    // Counting: nothing is posted, so the caller never waits (neither for the network
    // nor for a flush that holds the send lock).
    ++m_Context->pendingRecords;
    return;
  }
  bool posted = false;
  {
    // The flag is copied under its lock and the lock is released before sendPending, so it is not
    // held during a flush.
    std::lock_guard<std::mutex> lock(collect_sdk::lastPostMutex);
    posted = collect_sdk::lastPostSucceeded;
  }
  if (posted) {
    sendPending();
    return;
  }
  Utils::WriteLog(L"[Analytics] Sending messages asynchronously\n");
  {
    std::lock_guard<std::mutex> lock(m_SendThreadsMutex);
    // Counted before the thread starts. If the thread counted itself, the destructor could see 0
    // and destroy the object before the thread had begun.
    ++m_SendThreads;
  }
  try {
    std::thread([this] {
      sendPending();
      std::lock_guard<std::mutex> lock(m_SendThreadsMutex);
      // The notification is sent with the mutex held. The waiting destructor cannot go on until
      // the mutex is released, so the condition variable still exists during the call.
      if (--m_SendThreads == 0) m_SendThreadsDone.notify_all();
    }).detach();
  } catch (const std::exception&) {
    // No thread: the records stay pending for the next flush or the shutdown.
    std::lock_guard<std::mutex> lock(m_SendThreadsMutex);
    // Takes back the count made above. Otherwise the destructor would wait forever for a thread
    // that never ran.
    if (--m_SendThreads == 0) m_SendThreadsDone.notify_all();
  }
}

void AnalyticsTrackerImpl::sendPending() {
  // One flush at a time. A second caller waits here, and if the first flush took everything it
  // finds the count at 0 and leaves without posting.
  std::lock_guard<std::mutex> lock(sendMutex());
  // With nothing counted the loop is not entered, so a report that wants its own flush adds to
  // pendingRecords before scheduleSend(true).
  for (int attempt = 0; attempt < 3 && m_Context->pendingRecords > 0; ++attempt) {
    // Records counted while this flush runs may miss it: only what was pending when it
    // began is taken off, so the shutdown still flushes the rest.
    const int taken = m_Context->pendingRecords;
    if (Sdk::Exists() && Sdk::Flush()) {
      // If 9 were pending and a click adds 2 during the flush, 11 - 9 leaves 2. Setting the count
      // to 0 would lose them.
      m_Context->pendingRecords -= taken;
      return;
    }
    Utils::SleepMs(1);
  }
}

// Queues the event and writes the same properties to the log. eventName is the name the SDK gets,
// while kind supplies the name in the log. The pending count is not touched here.
void AnalyticsTrackerImpl::track(KvEventType kind, const std::string& eventName, const PropertiesNode& properties) {
  Sdk::Track(eventName, properties);
  if (m_Logger) m_Logger->write(formatTimeValue(nowMilliseconds()), toString(kind), properties.ToJson());
}

void AnalyticsTrackerImpl::trackActivity(const KvContextProperties& context) {
  PropertiesNode p;
  // The context goes in before the report's own fields here, while trackClick, for one, merges it
  // after them.
  context.mergeInto(p, KvEventType::Activity);
  setText(p, "kv_app_store", m_AppStore);
  setText(p, "kv_app_id", m_AppName);
  setText(p, "$app_id", m_AppName);
  setText(p, "$app_version", m_AppVersion);
  p.SetString("$ios_install_source", kInstallSource);
  const auto system = systemName();
  const std::string agent = userAgentFor(system.second, kvsys::Is64BitSystem());
  if (!agent.empty()) p.SetString("$user_agent", agent);
  setFirstTime(p);
  p.SetString("$os", "Windows");
  p.SetString("$os_version", system.second);
  // This event uses TrackInstallation rather than track, so its log line is written separately
  // just below.
  Sdk::TrackInstallation("KvEventActivity", p);
  if (m_Logger) m_Logger->write(formatTimeValue(nowMilliseconds()), toString(KvEventType::Activity), p.ToJson());
  NativeUserTracker::visitProfile(nowMilliseconds(), system.first, system.second, m_AppStore, m_AppName,
                                  m_AppVersion);
  // Raised before scheduleSend, so that sendPending finds a count above 0 even when nothing else
  // was waiting.
  m_Context->pendingRecords += 9;
  scheduleSend(true);
}

void AnalyticsTrackerImpl::trackLaunch(const KvContextProperties& context) {
  PropertiesNode p;
  context.mergeInto(p, KvEventType::Launch);
  track(KvEventType::Launch, "KvEventLaunch", p);
  // The visit-time profile is updated, and the count raised, only when a user id is known.
  if (!m_Context->userId.empty()) {
    NativeUserTracker::visitTimeProfile(nowMilliseconds());
    m_Context->pendingRecords += 4;
  }
  scheduleSend(true);
}

void AnalyticsTrackerImpl::trackLogin(const KvUser& user, bool success, const std::string& reason,
                                      const KvContextProperties& context) {
  PropertiesNode p;
  // The id decides the path: without one the event is still tracked, but the stored identity stays
  // as it was.
  const bool hasId = !user.id.empty();
  if (hasId) {
    p.SetString("kv_user_id", user.id);
    p.SetString("kv_login_id", user.id);
  }
  p.SetString("kv_type", userType(user.type));
  p.SetString("kv_result", success ? "Success" : "Fail");
  setText(p, "kv_reason", reason);
  KvTrackerContext& c = *m_Context;
  if (hasId) {
    setFirstTime(p);
    context.mergeInto(p, KvEventType::Login);
    // Tracked before TrackSignUp, so the login event is handed over before the SDK is told of the
    // new id.
    track(KvEventType::Login, "KvEventLogin", p);
    c.userVipLevel = user.vipLevel;
    // Entered only while nobody is logged in, so a repeated login of the same user does not sign
    // up again.
    if (!c.isLogined || c.userId.empty()) {
      Sdk::TrackSignUp(user.id);
      c.isLogined = true;
      c.userId = user.id;
      // Only the current id changes. primaryDistinctId keeps the id from before the login, which
      // init returns to when the address changes.
      c.distinctId = user.id;
      PropertiesNode super;
      super.SetString("kv_user_id", user.id);
      Sdk::RegisterSuperProperties(super);
    }
    // Saved on repeated logins too, because userVipLevel was updated above.
    saveIdentity(c);
  } else {
    context.mergeInto(p, KvEventType::Login);
    track(KvEventType::Login, "KvEventLogin", p);
  }
  scheduleSend(true);
}

void AnalyticsTrackerImpl::trackClick(const KvEventClick& e, const KvContextProperties& context) {
  // Throws before anything is queued or counted, so a refused click leaves no trace in the pending
  // count.
  if (e.name.empty()) KV_THROW("trackClick", "kvEventClick.name is empty");
  const std::string clickType = toString(e.clickType);
  PropertiesNode p;
  p.SetString("kv_name", toUtf8Text(e.name));
  p.SetString("kv_click_type", clickType);
  setText(p, "kv_aname", e.aname);
  setText(p, "kv_title", e.title);
  setText(p, "kv_position", e.position);
  setText(p, "kv_module", e.module);
  setText(p, "kv_tab_name", e.tabName);
  // Position 0 is recorded, and only a null index is left out.
  setInteger(p, "kv_tab_index", e.tabIndex);
  setText(p, "kv_banner_name", e.bannerName);
  setInteger(p, "kv_banner_index", e.bannerIndex);
  setFirstTime(p);
  context.mergeInto(p, KvEventType::Click);
  track(KvEventType::Click, "KvEventClick", p);
  ++m_Context->pendingRecords;
  scheduleSend(false);
}

void AnalyticsTrackerImpl::trackView(const KvEventView& e, const KvContextProperties& context) {
  if (e.name.empty()) KV_THROW("trackView", "kvEventView.name is empty");
  PropertiesNode p;
  p.SetString("kv_name", toUtf8Text(e.name));
  setText(p, "kv_aname", e.aname);
  setText(p, "kv_title", e.title);
  setText(p, "kv_position", e.position);
  setFirstTime(p);
  context.mergeInto(p, KvEventType::View);
  track(KvEventType::View, "KvEventView", p);
  // Counted after track, so an exception while the record is being built or queued adds nothing.
  ++m_Context->pendingRecords;
  scheduleSend(false);
}

void AnalyticsTrackerImpl::trackCashier(const KvEventCashier& e, const KvContextProperties& context) {
  if (e.cashierName.empty()) KV_THROW("trackCashier", "kvEventCashier.kv_cashier_name is empty");
  PropertiesNode p;
  p.SetString("kv_cashier_name", toUtf8Text(e.cashierName));
  setText(p, "kv_cashier_title", e.cashierTitle);
  setText(p, "kv_subitem", e.subitem);
  setFirstTime(p);
  context.mergeInto(p, KvEventType::Cashier);
  track(KvEventType::Cashier, "KvEventCashier", p);
  ++m_Context->pendingRecords;
  scheduleSend(false);
}

void AnalyticsTrackerImpl::trackShare(const KvEventShare& e, const KvContextProperties& context) {
  PropertiesNode p;
  setText(p, "kv_aname", e.aname);
  setText(p, "kv_channel", e.channel);
  setText(p, "kv_position", e.position);
  setText(p, "kv_shared_name", e.sharedName);
  // A share sends whatever result it carries, while tasks and files go through setDefiniteResult.
  if (e.result) p.SetString("kv_result", toString(*e.result));
  setFirstTime(p);
  context.mergeInto(p, KvEventType::Share);
  track(KvEventType::Share, "KvEventShare", p);
  ++m_Context->pendingRecords;
  scheduleSend(false);
}

void AnalyticsTrackerImpl::trackTask(const KvEventTask& e, const KvContextProperties& context) {
  if (e.name.empty()) KV_THROW("trackTask", "kvEventTask.name is empty");
  PropertiesNode p;
  p.SetString("kv_task_name", toUtf8Text(e.name));
  setNumber(p, "kv_task_elapsed", e.elapsed);
  setDefiniteResult(p, "kv_task_result", e.result);
  setText(p, "kv_aname", e.aname);
  setText(p, "kv_reason", e.reason);
  setFirstTime(p);
  context.mergeInto(p, KvEventType::Task);
  track(KvEventType::Task, "KvEventTask", p);
  // There is no count in this method itself, as scheduleSend(false) adds the one that a later
  // flush looks for.
  scheduleSend(false);
}

void AnalyticsTrackerImpl::trackFile(const KvEventFile& e, const KvContextProperties& context) {
  // The required field is aname. The name field is optional and written only when set.
  if (e.aname.empty()) KV_THROW("trackFile", "kvEventFile.aname is empty");
  PropertiesNode p;
  p.SetString("kv_aname", toUtf8Text(e.aname));
  if (e.io) p.SetString("kv_io", toString(*e.io));
  setDefiniteResult(p, "kv_result", e.result);
  setText(p, "kv_name", e.name);
  setText(p, "kv_ext", e.ext);
  // A size of 0 or less is left out, although a duration of 0 is written.
  if (e.size && *e.size > 0) p.SetNumber("kv_size", *e.size);
  setInteger(p, "kv_duration", e.duration);
  setNumber(p, "kv_fps", e.fps);
  setNumber(p, "kv_bps", e.bps);
  setInteger(p, "kv_width", e.width);
  setInteger(p, "kv_height", e.height);
  setInteger(p, "kv_depth", e.depth);
  setFirstTime(p);
  context.mergeInto(p, KvEventType::File);
  track(KvEventType::File, "KvEventFile", p);
  ++m_Context->pendingRecords;
  scheduleSend(false);
}

void AnalyticsTrackerImpl::trackOrder(const KvEventOrder& e, const KvContextProperties& context) {
  if (e.kvSuitId.empty()) KV_THROW("trackOrder", "kvEventOrder.kvSuitId is empty");
  if (!e.kvCurrency) KV_THROW("trackOrder", "kvEventOrder.kvCurrency is nullptr");
  // Written as a negated comparison, so that zero and NaN are refused along with negative amounts.
  if (!(e.originalAmount > 0)) KV_THROW("trackOrder", "kvEventOrder.originalAmount is less than zero");
  if (!(e.paidAmount > 0)) KV_THROW("trackOrder", "kvEventOrder.paidAmount is less than zero");
  const std::string currency = toString(*e.kvCurrency);
  PropertiesNode p;
  p.SetString("kv_suit_id", toUtf8Text(e.kvSuitId));
  p.SetString("kv_currency", currency);
  p.SetNumber("kv_paid_amount", e.paidAmount);
  p.SetNumber("kv_original_amount", e.originalAmount);
  setFirstTime(p);
  setText(p, "kv_order_id", e.orderId);
  setText(p, "kv_subitem", e.subitem);
  setText(p, "kv_sku", e.sku);
  setInteger(p, "kv_campaign_code", e.campaignCode);
  setText(p, "kv_voucher_id", e.voucherId);
  // These amounts are optional and have no pointer to mark them as unset, so 0 or less counts as
  // not given.
  if (e.curOriginalAmount > 0) p.SetNumber("kv_cur_original_amount", e.curOriginalAmount);
  if (e.curPaidAmount > 0) p.SetNumber("kv_cur_paid_amount", e.curPaidAmount);
  setText(p, "kv_cashier_name", e.cashierName);
  setText(p, "kv_cashier_title", e.cashierTitle);
  context.mergeInto(p, KvEventType::Order);
  track(KvEventType::Order, "KvEventOrder", p);
  ++m_Context->pendingRecords;
  scheduleSend(false);
}

void AnalyticsTrackerImpl::trackPayment(const KvEventPayment& e, const KvContextProperties& context) {
  if (e.kvOrderId.empty()) KV_THROW("trackPayment", "kvEventPayment.kvOrderId is empty");
  // Zero is accepted for a payment, unlike in trackOrder. The message carries the amount, such as
  // "paidAmount = -1.500000 is invalid".
  if (e.paidAmount < 0) KV_THROW("trackPayment", "paidAmount = " + amountText(e.paidAmount) + " is invalid");
  if (e.originalAmount < 0)
    KV_THROW("trackPayment", "originalAmount = " + amountText(e.originalAmount) + " is invalid");
  // The null test comes first, so the pointer is read only when it is set. Any result other than
  // Success or Fail is refused.
  if (!e.result || (*e.result != KvResult::Success && *e.result != KvResult::Fail))
    KV_THROW("trackPayment", "kvEventPayment.result is invalid");
  const std::string platform = toString(e.paidPlatform);
  const std::string currency = toString(e.kvCurrency);
  PropertiesNode p;
  p.SetString("kv_order_id", toUtf8Text(e.kvOrderId));
  p.SetString("kv_paid_platform", platform);
  p.SetString("kv_currency", currency);
  p.SetNumber("kv_paid_amount", e.paidAmount);
  p.SetNumber("kv_original_amount", e.originalAmount);
  p.SetString("kv_result", toString(*e.result));
  setFirstTime(p);
  setText(p, "kv_suit_id", e.kvSuitId);
  if (e.iapType) p.SetString("kv_iap_type", toString(*e.iapType));
  setText(p, "kv_subitem", e.subitem);
  setText(p, "kv_sku", e.sku);
  setText(p, "kv_voucher_id", e.voucherId);
  setText(p, "kv_used_voucher_id", e.usedVoucherId);
  setInteger(p, "kv_campaign_code", e.campaignCode);
  if (e.curOriginalAmount > 0) p.SetNumber("kv_cur_original_amount", e.curOriginalAmount);
  if (e.curPaidAmount > 0) p.SetNumber("kv_cur_paid_amount", e.curPaidAmount);
  setText(p, "kv_cashier_name", e.cashierName);
  setText(p, "kv_cashier_title", e.cashierTitle);
  context.mergeInto(p, KvEventType::Payment);
  track(KvEventType::Payment, "KvEventPayment", p);
  NativeUserTracker::paymentProfile(nowMilliseconds(), e.paidAmount);
  m_Context->pendingRecords += 4;
  if (*e.result == KvResult::Success) {
    // Only a successful payment raises the stored level. It is saved before scheduleSend, which
    // may hold the caller during a network post.
    m_Context->userVipLevel = 1;
    saveIdentity(*m_Context);
  }
  scheduleSend(true);
}

void AnalyticsTrackerImpl::trackUninstall(const std::string& reason, const KvContextProperties& context) {
  PropertiesNode p;
  setText(p, "kv_uninstall_reason", reason);
  context.mergeInto(p, KvEventType::Uninstall);
  track(KvEventType::Uninstall, "KvEventUninstall", p);
  scheduleSend(true);
}

void AnalyticsTrackerImpl::trackCrash(const std::string& reason) {
  PropertiesNode p;
  // A crash record carries only its reason, and not even that when the text is empty. No context
  // is merged.
  setText(p, "app_crashed_reason", reason);
  track(KvEventType::Crashed, "AppCrashed", p);
  scheduleSend(true);
}

void AnalyticsTrackerImpl::trackUpdate(const KvEventUpdate& e, const KvContextProperties& context) {
  const std::string op = toString(e.op);
  const std::string result = e.result ? toString(*e.result) : std::string();
  PropertiesNode p;
  p.SetString("kv_update_op", op);
  // What a record must hold depends on the step. A check writes its result even when it is empty,
  // the two start steps carry none, and the two end steps need both a result and an elapsed time.
  switch (e.op) {
    case KvUpdateOp::UpdateCheck: p.SetString("kv_update_result", result); break;
    case KvUpdateOp::DownloadStart:
    case KvUpdateOp::UpgrateStart: break;
    case KvUpdateOp::DownloadEnd:
    case KvUpdateOp::UpgrateEnd:
      if (result.empty()) KV_THROW("trackUpdate", "Unknown updateResultInfo info");
      p.SetString("kv_update_result", result);
      if (e.op == KvUpdateOp::UpgrateEnd) setFirstTime(p);
      // p is local and not yet handed to track, so throwing with it half filled queues nothing.
      if (!e.elapsed) KV_THROW("trackUpdate", "invalid elapsed info");
      p.SetNumber("kv_elapsed", *e.elapsed);
      break;
  }
  context.mergeInto(p, KvEventType::Update);
  track(KvEventType::Update, "KvEventUpdate", p);
  scheduleSend(true);
}

void AnalyticsTrackerImpl::trackAppOpenNotification(const KvAppOpenNotification* n,
                                                    const KvContextProperties& context) {
  // Tested before the fields are read. The three texts checked next are required, and the others
  // are left out when empty.
  if (!n) KV_THROW("trackAppOpenNotification", "&appOpenNotification is nullptr");
  if (n->planID.empty()) KV_THROW("trackAppOpenNotification", "planID is emptry");
  if (n->planType.empty()) KV_THROW("trackAppOpenNotification", "planType is emptry");
  if (n->msgTitle.empty()) KV_THROW("trackAppOpenNotification", "msgTitle is emptry");
  PropertiesNode p;
  p.SetString("$sf_msg_title", toUtf8Text(n->msgTitle));
  // The plan ids and the link are passed on unchanged, while the title and the content go through
  // toUtf8Text.
  p.SetString("$sf_plan_id", n->planID);
  p.SetString("$sf_plan_type", n->planType);
  setFirstTime(p);
  setText(p, "$sf_msg_content", n->msgContent);
  setRaw(p, "$sf_link_url", n->linkUrl);
  setRaw(p, "$sf_audience_id", n->audienceId);
  setRaw(p, "$sf_plan_strategy_id", n->planStrategyId);
  setRaw(p, "$sf_strategy_unit_id", n->strategyUnitId);
  context.mergeInto(p, KvEventType::AppOpenNotification);
  track(KvEventType::AppOpenNotification, "AppOpenNotification", p);
  scheduleSend(false);
}

void AnalyticsTrackerImpl::setLocale(const std::string& locale) {
  // Stored first, because registerLocaleProperties reads the locale from the context. An empty
  // text switches back to the Windows user's locale. Only the three locale keys are registered
  // again.
  m_Context->locale = toUtf8Text(locale);
  PropertiesNode p;
  registerLocaleProperties(p);
  Sdk::RegisterSuperProperties(p);
}

// Returns the id from before any login: after user "u1" logs in, distinctId is "u1" and this value
// is unchanged.
std::string AnalyticsTrackerImpl::getPrimaryDistinctId() { return m_Context->primaryDistinctId; }

}  // namespace korvel::analytics

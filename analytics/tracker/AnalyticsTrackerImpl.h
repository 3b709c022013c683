// AnalyticsTrackerImpl: turns reports into records for the collection SDK. Construct,
// then init(); the destructor is the shutdown (it waits for its send threads, saves the
// identity, flushes what is pending and closes the SDK).
#pragma once

#include "AnalyticsTracker.h"
#include "KvTrackerContext.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace collect_sdk {
class PropertiesNode;
}

namespace korvel::analytics {

struct KvLocaleValues {
  std::string locale, language, country;
};
// The locale super properties for a locale text ("zh_CN"); without a usable text, the
// user's default locale as told by userLocale (all empty when it cannot tell).
using UserLocaleSource = std::function<bool(std::string& language, std::string& country)>;
KvLocaleValues localeValues(const std::string& locale, const UserLocaleSource& userLocale);

class AnalyticsTrackerImpl : public AnalyticsTracker {
 public:
  explicit AnalyticsTrackerImpl(const KvTrackerConfig& config);
  ~AnalyticsTrackerImpl() override;
  AnalyticsTrackerImpl(const AnalyticsTrackerImpl&) = delete;
  AnalyticsTrackerImpl& operator=(const AnalyticsTrackerImpl&) = delete;

  // Throws KvException ("appName is empty", "collect_sdk::Sdk::Init is failed", ...).
  void init();

  void trackActivity(const KvContextProperties& context) override;
  void trackLaunch(const KvContextProperties& context) override;
  void trackLogin(const KvUser& user, bool success, const std::string& reason,
                  const KvContextProperties& context) override;
  void trackClick(const KvEventClick& event, const KvContextProperties& context) override;
  void trackView(const KvEventView& event, const KvContextProperties& context) override;
  void trackCashier(const KvEventCashier& event, const KvContextProperties& context) override;
  void trackShare(const KvEventShare& event, const KvContextProperties& context) override;
  void trackTask(const KvEventTask& event, const KvContextProperties& context) override;
  void trackFile(const KvEventFile& event, const KvContextProperties& context) override;
  void trackOrder(const KvEventOrder& event, const KvContextProperties& context) override;
  void trackPayment(const KvEventPayment& event, const KvContextProperties& context) override;
  void trackUninstall(const std::string& reason, const KvContextProperties& context) override;
  void trackCrash(const std::string& reason) override;
  void trackUpdate(const KvEventUpdate& event, const KvContextProperties& context) override;
  void trackAppOpenNotification(const KvAppOpenNotification* notification,
                                const KvContextProperties& context) override;
  void setLocale(const std::string& locale) override;
  std::string getPrimaryDistinctId() override;
  TrackLogger* getLogger() override { return m_Logger.get(); }

  const KvTrackerContext& context() const { return *m_Context; }
  const std::string& serverUrl() const { return m_ServerUrl; }

 private:
  void track(KvEventType kind, const std::string& eventName, const collect_sdk::PropertiesNode& properties);
  void registerStartupProperties();
  void registerLocaleProperties(collect_sdk::PropertiesNode& properties);
  // Ends every report: flushing (wait) or counting.
  void scheduleSend(bool wait);
  // Up to three flushes while records are pending, one flush at a time per process.
  void sendPending();
  void waitForSendThreads();

  std::string m_ServerUrl;
  std::string m_AppName, m_AppVersion, m_AppStore, m_DlAppName, m_DlAppVersion;
  std::unique_ptr<NativeTrackLogger> m_Logger;
  int m_Edition = 0;
  std::unique_ptr<KvTrackerContext> m_Context;

  // Flushes that run on their own thread; the shutdown waits until none is left.
  std::mutex m_SendThreadsMutex;
  std::condition_variable m_SendThreadsDone;
  int m_SendThreads = 0;
};

}  // namespace korvel::analytics

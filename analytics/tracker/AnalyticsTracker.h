// The tracker library's public face: the start-up values, the AnalyticsTracker
// interface, its catch-all wrapper and the one shared tracker of the process.
//
// Reports never throw: the wrapper swallows every exception of the implementation
// (printing "Failed to <report>" on standard output when the implementation has a
// logger). Reports may come from any thread. Counting reports (click, view, task, ...)
// only queue their record; flushing reports (activity, login, crash, ...) post what is
// pending, on a worker thread until the service has once answered a post with 200.
#pragma once

#include "KvContextProperties.h"
#include "KvTypes.h"
#include "NativeTrackLogger.h"

#include <memory>
#include <string>

namespace korvel::analytics {

// The collection address used when the configuration names none. A setting of the
// build: the host is a reserved example name that a release sets to its own.
constexpr const char* kDefaultCollectionHost = "collect.zelvan.example";
constexpr const char* kCollectionPathAndQuery = "/sa?project=pc";
std::string defaultServerUrl();

struct KvTrackerConfig {
  std::string appName;       // required: "kv_app_id", "$app_id"
  std::string appVersion;    // required: "$app_version"
  std::string appStore;      // required: "kv_app_store"
  std::string dlAppName;     // optional: "kv_dlapp_id"
  std::string dlAppVersion;  // optional: "kv_dlapp_version"
  std::string logFile;       // empty: <data folder><appName>_KVSLog.txt
  int edition = 0;           // 0 "china", 1 "overseas"
  std::string serverUrl;     // empty: defaultServerUrl()
};

class AnalyticsTracker {
 public:
  virtual ~AnalyticsTracker() = default;
  virtual void trackActivity(const KvContextProperties& context) = 0;
  virtual void trackLaunch(const KvContextProperties& context) = 0;
  virtual void trackLogin(const KvUser& user, bool success, const std::string& reason,
                          const KvContextProperties& context) = 0;
  virtual void trackClick(const KvEventClick& event, const KvContextProperties& context) = 0;
  virtual void trackView(const KvEventView& event, const KvContextProperties& context) = 0;
  virtual void trackCashier(const KvEventCashier& event, const KvContextProperties& context) = 0;
  virtual void trackShare(const KvEventShare& event, const KvContextProperties& context) = 0;
  virtual void trackTask(const KvEventTask& event, const KvContextProperties& context) = 0;
  virtual void trackFile(const KvEventFile& event, const KvContextProperties& context) = 0;
  virtual void trackOrder(const KvEventOrder& event, const KvContextProperties& context) = 0;
  virtual void trackPayment(const KvEventPayment& event, const KvContextProperties& context) = 0;
  virtual void trackUninstall(const std::string& reason, const KvContextProperties& context) = 0;
  virtual void trackCrash(const std::string& reason) = 0;
  virtual void trackUpdate(const KvEventUpdate& event, const KvContextProperties& context) = 0;
  virtual void trackAppOpenNotification(const KvAppOpenNotification* notification,
                                        const KvContextProperties& context) = 0;
  virtual void setLocale(const std::string& locale) = 0;
  virtual std::string getPrimaryDistinctId() = 0;
  virtual TrackLogger* getLogger() = 0;
};

class AnalyticsTrackerImpl;

// Owns one implementation (deleting it runs the shutdown with its final flush) and
// keeps every exception of the reports inside.
class AnalyticsTrackerWrapper : public AnalyticsTracker {
 public:
  explicit AnalyticsTrackerWrapper(AnalyticsTrackerImpl* impl) : m_Impl(impl) {}
  ~AnalyticsTrackerWrapper() override;
  AnalyticsTrackerWrapper(const AnalyticsTrackerWrapper&) = delete;
  AnalyticsTrackerWrapper& operator=(const AnalyticsTrackerWrapper&) = delete;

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
  // Always null: the log stays the implementation's own.
  TrackLogger* getLogger() override { return nullptr; }

  AnalyticsTrackerImpl* impl() const { return m_Impl; }

 private:
  template <typename Report>
  void guarded(const char* name, Report&& report);

  AnalyticsTrackerImpl* m_Impl;
};

// The one tracker of the process; empty before createSharedTracker and after
// shutdownSharedTracker. Read and written only through the functions below, which
// are safe to call from any thread. The pointer itself is never destroyed: a tracker
// that is not shut down lives until the process ends, and no flush runs during the
// process's static destruction.
extern std::shared_ptr<AnalyticsTracker>& sharedTracker;

// Builds and starts a tracker and publishes it, also when its start failed part-way
// (its reports then do what they still can). A tracker held before is shut down first.
void createSharedTracker(const KvTrackerConfig& config);
// The current tracker, held for as long as the caller keeps the pointer, so that a
// report in flight on another thread never meets a destroyed tracker.
std::shared_ptr<AnalyticsTracker> getSharedTracker();
// Releases the shared tracker; when no report holds it any more this runs its shutdown
// (final flush) before returning.
void shutdownSharedTracker();

}  // namespace korvel::analytics

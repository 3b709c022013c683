/*
 * Guards the tracker implementation and manages the one tracker the process shares. A report
 * enters the wrapper, which passes a small lambda to guarded, and guarded runs it on the
 * implementation and stops any exception there. The shared pointer is replaced and read with
 * atomic operations, so a caller gets either a whole tracker or an empty pointer. Creating a
 * tracker first shuts down the one before, then starts the new one and publishes it.
 */
#include "AnalyticsTracker.h"

#include "AnalyticsTrackerImpl.h"

#include <iostream>

namespace korvel::analytics {

// The reference is bound to a heap object that nothing deletes, so no destructor for the pointer
// runs at exit.
std::shared_ptr<AnalyticsTracker>& sharedTracker = *new std::shared_ptr<AnalyticsTracker>();

// The header only forward-declares the implementation. The delete has to stand where the full type
// is known, or its destructor would not run.
AnalyticsTrackerWrapper::~AnalyticsTrackerWrapper() { delete m_Impl; }

template <typename Report>
void AnalyticsTrackerWrapper::guarded(const char* name, Report&& report) {
  // Without an implementation a report does nothing and prints nothing.
  if (!m_Impl) return;
  try {
    // The implementation's argument checks throw and end up below. A click with an empty name, for
    // example, is dropped before anything is queued, and the caller sees a normal return.
    report(*m_Impl);
  } catch (...) {
    // The report is lost; the tracker stays usable.
    if (m_Impl->getLogger()) std::cout << "Failed to " << name << std::endl;
  }
}

void AnalyticsTrackerWrapper::trackActivity(const KvContextProperties& context) {
  // The lambda may capture by reference because guarded runs it before returning and does not keep
  // it.
  guarded("trackActivity", [&](AnalyticsTrackerImpl& t) { t.trackActivity(context); });
}
void AnalyticsTrackerWrapper::trackLaunch(const KvContextProperties& context) {
  guarded("trackLaunch", [&](AnalyticsTrackerImpl& t) { t.trackLaunch(context); });
}
void AnalyticsTrackerWrapper::trackLogin(const KvUser& user, bool success, const std::string& reason,
                                         const KvContextProperties& context) {
  guarded("trackLogin", [&](AnalyticsTrackerImpl& t) { t.trackLogin(user, success, reason, context); });
}
void AnalyticsTrackerWrapper::trackClick(const KvEventClick& event, const KvContextProperties& context) {
  guarded("trackClick", [&](AnalyticsTrackerImpl& t) { t.trackClick(event, context); });
}
void AnalyticsTrackerWrapper::trackView(const KvEventView& event, const KvContextProperties& context) {
  guarded("trackView", [&](AnalyticsTrackerImpl& t) { t.trackView(event, context); });
}
void AnalyticsTrackerWrapper::trackCashier(const KvEventCashier& event, const KvContextProperties& context) {
  guarded("trackCashier", [&](AnalyticsTrackerImpl& t) { t.trackCashier(event, context); });
}
void AnalyticsTrackerWrapper::trackShare(const KvEventShare& event, const KvContextProperties& context) {
  guarded("trackShare", [&](AnalyticsTrackerImpl& t) { t.trackShare(event, context); });
}
void AnalyticsTrackerWrapper::trackTask(const KvEventTask& event, const KvContextProperties& context) {
  guarded("trackTask", [&](AnalyticsTrackerImpl& t) { t.trackTask(event, context); });
}
void AnalyticsTrackerWrapper::trackFile(const KvEventFile& event, const KvContextProperties& context) {
  guarded("trackFile", [&](AnalyticsTrackerImpl& t) { t.trackFile(event, context); });
}
void AnalyticsTrackerWrapper::trackOrder(const KvEventOrder& event, const KvContextProperties& context) {
  guarded("trackOrder", [&](AnalyticsTrackerImpl& t) { t.trackOrder(event, context); });
}
void AnalyticsTrackerWrapper::trackPayment(const KvEventPayment& event, const KvContextProperties& context) {
  guarded("trackPayment", [&](AnalyticsTrackerImpl& t) { t.trackPayment(event, context); });
}
void AnalyticsTrackerWrapper::trackUninstall(const std::string& reason, const KvContextProperties& context) {
  guarded("trackUninstall", [&](AnalyticsTrackerImpl& t) { t.trackUninstall(reason, context); });
}
void AnalyticsTrackerWrapper::trackCrash(const std::string& reason) {
  guarded("trackCrash", [&](AnalyticsTrackerImpl& t) { t.trackCrash(reason); });
}
void AnalyticsTrackerWrapper::trackUpdate(const KvEventUpdate& event, const KvContextProperties& context) {
  guarded("trackUpdate", [&](AnalyticsTrackerImpl& t) { t.trackUpdate(event, context); });
}
void AnalyticsTrackerWrapper::trackAppOpenNotification(const KvAppOpenNotification* notification,
                                                       const KvContextProperties& context) {
  // A null notification is passed on as it is. The implementation throws on it, and guarded turns
  // that into a lost report.
  guarded("trackAppOpenNotification",
          [&](AnalyticsTrackerImpl& t) { t.trackAppOpenNotification(notification, context); });
}

void AnalyticsTrackerWrapper::setLocale(const std::string& locale) {
  // This call does not go through guarded, so an exception from the implementation reaches the
  // caller.
  if (m_Impl) m_Impl->setLocale(locale);
}

std::string AnalyticsTrackerWrapper::getPrimaryDistinctId() {
  return m_Impl ? m_Impl->getPrimaryDistinctId() : std::string();
}

void createSharedTracker(const KvTrackerConfig& config) {
  // The SDK instance is one per process: the tracker before must close it before the
  // new one starts, or the new tracker would report into a closed SDK.
  shutdownSharedTracker();
  // The unique_ptr owns the implementation during init. Ownership passes to the wrapper only when
  // the tracker is published.
  auto impl = std::make_unique<AnalyticsTrackerImpl>(config);
  try {
    impl->init();
  } catch (...) {
    // Published all the same: its reports do what they still can.
  }
  // The explicit shared_ptr<AnalyticsTracker> gives both arguments of atomic_store the same type,
  // which its template needs.
  std::atomic_store(&sharedTracker,
                    std::shared_ptr<AnalyticsTracker>(std::make_shared<AnalyticsTrackerWrapper>(impl.release())));
}

// The result may be empty, before a tracker is created and for a moment while one replaces
// another, so callers test it before use.
std::shared_ptr<AnalyticsTracker> getSharedTracker() { return std::atomic_load(&sharedTracker); }

void shutdownSharedTracker() {
  // Taking the pointer and clearing it is one step. Of two threads shutting down together, one
  // gets the tracker and the other an empty pointer, on which reset does nothing.
  std::shared_ptr<AnalyticsTracker> last = std::atomic_exchange(&sharedTracker, std::shared_ptr<AnalyticsTracker>());
  last.reset();
}

}  // namespace korvel::analytics

// A fixture for tests that report to a real collector on loopback: the tracker's files
// go to a fresh temporary folder (ZV_ANALYTICS_DATA_ROOT), the records that reach the
// collector are read back as JSON.
#pragma once

#include "collector/collector.h"
#include "analytics/tracker/AnalyticsTracker.h"
#include "test_support.h"
#include "base/system.h"
#include "base/text.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace kvtest {

inline Json::Value parseJson(const std::string& text) {
  Json::Value value;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

class CollectorTest : public testing::Test {
 protected:
  void SetUp() override {
    Utils::SetEnv(L"ZV_ANALYTICS_DATA_ROOT", m_Dir.path());
    ASSERT_TRUE(m_Collector.Start());
    // One answered request: the server's accept loop is running, so a stop right after
    // is never missed.
    httplib::Client client("127.0.0.1", m_Collector.Port());
    ASSERT_TRUE(client.Get("/sa/records"));
  }
  void TearDown() override {
    korvel::analytics::shutdownSharedTracker();
    m_Collector.Stop();
    Utils::SetEnv(L"ZV_ANALYTICS_DATA_ROOT", L"");
  }

  // The records that reached the collector, in arrival order.
  std::vector<Json::Value> records() {
    std::vector<Json::Value> out;
    for (const auto& stored : m_Collector.collector().Store().All()) out.push_back(parseJson(stored.json));
    return out;
  }
  std::vector<Json::Value> events(const std::string& name) {
    std::vector<Json::Value> out;
    for (const auto& r : records())
      if (r["event"].asString() == name) out.push_back(r);
    return out;
  }
  // Waits (bounded) until at least `count` records have arrived.
  bool waitForRecords(size_t count, int timeoutMs = 10000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (m_Collector.collector().Store().Count() >= count) return true;
      Utils::SleepMs(10);
    }
    return false;
  }
  size_t posts() { return m_Collector.collector().PostCount(); }

  zvtest::TempDir m_Dir{L"kvtrack"};
  collector::LoopbackCollector m_Collector;
};

}  // namespace kvtest

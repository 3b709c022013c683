// A collector on loopback (kvtest::CollectorTest) with the installer's settings pointed
// at it and analytics switched on for the test; the settings are restored afterwards.
#pragma once

#include "app/settings.h"
#include "base/text.h"
#include "collector_fixture.h"

namespace zvtest {

class ReportsToCollector : public kvtest::CollectorTest {
 protected:
  void SetUp() override {
    kvtest::CollectorTest::SetUp();
    m_Saved = Settings();
    Settings().m_AnalyticsUrl = Utils::Utf8ToWide(m_Collector.PostUrl());
    Settings().m_IsEnableAppSensors = true;
  }
  void TearDown() override {
    kvtest::CollectorTest::TearDown();
    Settings() = m_Saved;
  }

  InstallerSettings m_Saved{InstallerSettings::Sources{}};
};

}  // namespace zvtest

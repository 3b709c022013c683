// The failure diagnoses: their texts, and the reports arriving at a real collector on
// loopback. In the Windows build also the whole DL_CODE_FAIL diagnosis with the real
// probes of the save path, its drive and the network.
#include "download/failure_report.h"

#include "app/settings.h"
#include "base/system.h"
#include "report/tests/report_collector_fixture.h"
#include "report/report.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(FailureTexts, DownloadFailureDiagnosis) {
  EXPECT_EQ(FormatDownloadFailure(-998.0, L"LibCurl", Gigabytes(5368709120ull), true, 65),
            L"1.code=-998；2.msg=LibCurl；3.缓存磁盘容量=5.00G；4.缓存读写权限=可读；5.服务器连接状态code=65");
  // Nothing could be learned: 0 free, not writable, no network answer.
  EXPECT_EQ(FormatDownloadFailure(28.9, L"", 0.0, false, 0),
            L"1.code=28；2.msg=；3.缓存磁盘容量=0.00G；4.缓存读写权限=无权限；5.服务器连接状态code=0");
  EXPECT_EQ(FormatDownloadFailure(-1.5, L"URLDownloadToFile", Gigabytes(1610612736ull), true, 0x10041),
            L"1.code=-1；2.msg=URLDownloadToFile；3.缓存磁盘容量=1.50G；4.缓存读写权限=可读；5.服务器连接状态code=65601");
}

TEST(FailureTexts, MessageWithItsCodeAndTheBufferLimit) {
  EXPECT_EQ(FormatFailureMessage(3.0, L"签名校验失败"), L":1.code=3；2.msg=签名校验失败");
  EXPECT_EQ(FormatFailureMessage(0.0, L""), L":1.code=0；2.msg=");
  // A package may say up to 771 characters: the diagnosis keeps what a 200-character
  // buffer holds.
  const std::wstring longText(771, L'x');
  const std::wstring message = FormatFailureMessage(1.0, longText);
  EXPECT_EQ(message.size(), kFailureTextMax);
  EXPECT_EQ(message.substr(0, 16), L":1.code=1；2.msg=");
  EXPECT_EQ(FormatDownloadFailure(1.0, longText, 1.0, true, 0).size(), kFailureTextMax);
}

class FailureReports : public zvtest::ReportsToCollector {
 protected:
  void SetUp() override {
    zvtest::ReportsToCollector::SetUp();
    StartAnalytics();
    ASSERT_NE(korvel::analytics::getSharedTracker(), nullptr);
  }
  // The task reports that reached the collector: name and reason.
  std::vector<std::pair<std::wstring, std::wstring>> Tasks() {
    std::vector<std::pair<std::wstring, std::wstring>> out;
    for (const Json::Value& record : events("KvEventTask")) {
      const Json::Value& p = record["properties"];
      EXPECT_EQ(p["kvc_ab"].asString(), "IN");
      EXPECT_EQ(p["kv_task_elapsed"].asDouble(), 0.0);
      out.emplace_back(Utils::Utf8ToWide(p["kv_task_name"].asString()), Utils::Utf8ToWide(p["kv_reason"].asString()));
    }
    return out;
  }
};

TEST_F(FailureReports, MessagesOfTheDownloadAndOfThePackage) {
  ReportFailureMessage(0.0, L"redirect loop", true, L"IN");
  ReportFailureMessage(2.0, L"安装包损坏", false, L"IN");
  StopAnalytics();
  const auto tasks = Tasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0], std::make_pair(std::wstring(L"下载失败原因"), std::wstring(L":1.code=0；2.msg=redirect loop")));
  EXPECT_EQ(tasks[1], std::make_pair(std::wstring(L"安装失败原因"), std::wstring(L":1.code=2；2.msg=安装包损坏")));
}

#ifdef _WIN32
TEST_F(FailureReports, DownloadFailureWithTheProbesOfTheSavePath) {
  zvtest::TempDir folder(L"zv-failure");
  const std::wstring savePath = folder.file(L"__Package_VARAruzaz.exe");
  folder.write(L"__Package_VARAruzaz.exe", "half a package");
  ReportDownloadFailure(-998.0, L"LibCurl", savePath, L"IN");
  // A folder that does not exist cannot be written to.
  ReportDownloadFailure(1004.0, L"", folder.file(L"missing\\__Package_VARAruzaz.exe"), L"IN");
  StopAnalytics();
  EXPECT_FALSE(Utils::FileExists(savePath));  // the probe deletes what lay there

  const auto tasks = Tasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0].first, L"下载失败原因");
  const std::wstring& reason = tasks[0].second;
  EXPECT_EQ(reason.rfind(L"1.code=-998；2.msg=LibCurl；3.缓存磁盘容量=", 0), 0u) << Utils::WideToUtf8(reason);
  EXPECT_NE(reason.find(L"G；4.缓存读写权限=可读；5.服务器连接状态code="), std::wstring::npos);
  EXPECT_EQ(reason.find(L"缓存磁盘容量=0.00G"), std::wstring::npos);  // the temporary folder's drive has room
  EXPECT_NE(tasks[1].second.find(L"4.缓存读写权限=无权限"), std::wstring::npos);
}

TEST(FailureProbes, WritabilityOfTheSavePath) {
  zvtest::TempDir folder(L"zv-probe");
  const std::wstring existing = folder.file(L"a.exe");
  folder.write(L"a.exe", "x");
  EXPECT_TRUE(Utils::IsWritablePath(existing));
  EXPECT_FALSE(Utils::FileExists(existing));
  EXPECT_TRUE(Utils::IsWritablePath(folder.file(L"b.exe")));
  EXPECT_FALSE(Utils::FileExists(folder.file(L"b.exe")));
  EXPECT_FALSE(Utils::IsWritablePath(folder.file(L"no\\such\\folder\\c.exe")));
  // A file that is open without sharing cannot be deleted: not writable, and left there.
  const std::wstring locked = folder.file(L"locked.exe");
  folder.write(L"locked.exe", "x");
  HANDLE handle = CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Utils::IsWritablePath(locked));
  CloseHandle(handle);
  EXPECT_TRUE(Utils::FileExists(locked));
}
#endif

}  // namespace

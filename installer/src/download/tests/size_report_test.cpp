// A failing size query of the HTTP client reaches the analytics collector: the report
// "下载失败原因" travels from the download worker through the real tracker to a
// collector on loopback.
#include "download/curl_client.h"

#include "app/settings.h"
#include "report/tests/report_collector_fixture.h"
#include "devserver/devserver.h"
#include "download_test_support.h"
#include "report/report.h"

#include <functional>

namespace {

// Joins the collector fixture with a development server holding one 2 MiB package, so a size query
// can fail while its report still has somewhere to go.
class SizeQueryReports : public zvtest::ReportsToCollector {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so the collector side is set up only through this
    // call.
    zvtest::ReportsToCollector::SetUp();
    ASSERT_TRUE(m_Server.Start());
    m_Server.AddPackage("size.exe", dltest::Bytes(2 << 20));
  }

  devserver::Server m_Server;
  zvtest::TempDir m_Files{L"zv-sizereport"};
};

TEST_F(SizeQueryReports, FailingSizeQueryReachesTheCollector) {
  // The fault is part of the address, so failing and healthy queries use the same package.
  const std::string failing = m_Server.PackageUrl("size.exe") + "?status=500";
  const std::string healthy = m_Server.PackageUrl("size.exe");
  const std::wstring target = m_Files.file(L"package.exe");
  struct Case {
    const char* name;
    std::function<void()> query;
    size_t reports;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {"head request",
       [&] {
         CURL* head = CurlClient::Head(failing);
         // The length comes back as a double, with -1 for a failed query. The handle stays with
         // the caller, who frees it.
         EXPECT_EQ(CurlClient::GetDownloadFileLength(head), -1.0);
         curl_easy_cleanup(head);
       },
       1, L"1.获取文件大小的状态码为=500；"},
      {"header query", [&] { CurlClient::GetDownloadFileLength_Str(failing); }, 1, L"1.获取文件大小的状态码为=500；"},
      // No response at all: the status reads as 0.
      {"no server",
       [&] {
         CURL* head = CurlClient::Head("http://127.0.0.1:1/pkg/x/size.exe");
         EXPECT_EQ(CurlClient::GetDownloadFileLength(head), -1.0);
         curl_easy_cleanup(head);
       },
       1, L"1.获取文件大小的状态码为=0；"},
      // Both queries of the resolution fail, so the client reports twice.
      {"client start",
       [&] {
         CurlClient client(Utils::Utf8ToWide(failing), target, nullptr, nullptr);
         EXPECT_EQ(client.Start(), CurlClient::kSizeUnknown);
       },
       2, L"1.获取文件大小的状态码为=500；"},
      {"healthy answer is not reported",
       [&] {
         CURL* head = CurlClient::Head(healthy);
         EXPECT_EQ(CurlClient::GetDownloadFileLength(head), double(2 << 20));
         curl_easy_cleanup(head);
         CurlClient::GetDownloadFileLength_Str(healthy);
       },
       0, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the records of earlier rows would be counted again.
    m_Collector.collector().Store().Clear();
    StartAnalytics();
    ASSERT_NE(korvel::analytics::getSharedTracker(), nullptr);
    c.query();
    // The store is read only after the tracker has stopped; the next row starts it anew.
    StopAnalytics();

    const auto tasks = events("KvEventTask");
    // The exact count catches a doubled report as well as a lost one. For the healthy row it is 0,
    // so the loop below does not run and the empty reason is never compared.
    ASSERT_EQ(tasks.size(), c.reports);
    for (const Json::Value& record : tasks) {
      const Json::Value& p = record["properties"];
      EXPECT_EQ(p["kv_task_name"].asString(), Utils::WideToUtf8(L"下载失败原因"));
      EXPECT_EQ(p["kv_reason"].asString(), Utils::WideToUtf8(c.reason));
      EXPECT_EQ(p["kvc_ab"].asString(), "IN");
      EXPECT_EQ(p["kv_task_elapsed"].asDouble(), 0.0);
    }
  }
}

}  // namespace

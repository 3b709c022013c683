// The analytics post over HTTPS (run by https-world.sh): the collector behind the good
// certificate stores the records; behind an untrusted, expired or wrong-host certificate
// the post fails as any failed post does (the records stay queued) and the collector
// never receives a request.
#include <gtest/gtest.h>
#include <httplib.h>

#include "analytics/sdk/collect_sdk.h"
#include "analytics/sdk/sender.h"
#include "https_world.h"

namespace {

using collect_sdk::Sdk;
using httpsworld::Cert;

// The collector's state, read over the same server's plain HTTP port.
std::string StoredRecords(Cert cert) {
  httplib::Client client(httpsworld::HttpBase(cert));
  auto answer = client.Get("/sa/records");
  return answer && answer->status == 200 ? answer->body : "<no answer>";
}

class HttpsPost : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(httpsworld::Missing(), ""); }
  void TearDown() override { Sdk::Close(); }

  static bool FlushOneRecord(Cert cert) {
    EXPECT_TRUE(Sdk::Init("", httpsworld::HttpsBase(cert) + "/sa?project=pc", "anon-https", false));
    collect_sdk::PropertiesNode p;
    p.SetString("certificate", httpsworld::Name(cert));
    Sdk::Track("KvEventClick", p);
    return Sdk::Flush();
  }
};

TEST_F(HttpsPost, TrustedCollectorStoresTheRecords) {
  for (Cert cert : {Cert::Good, Cert::UnreachableCrl}) {
    SCOPED_TRACE(httpsworld::Name(cert));
    EXPECT_TRUE(FlushOneRecord(cert));
    const std::string stored = StoredRecords(cert);
    EXPECT_NE(stored.find(std::string("\"certificate\":\"") + httpsworld::Name(cert) + "\""), std::string::npos)
        << stored;
    Sdk::Close();
  }
}

TEST_F(HttpsPost, UntrustedExpiredAndWrongHostCollectorsReceiveNothing) {
  // What refuses each one: the chain (an issuer nobody trusts, a date past the end) or
  // the SSL policy's name check (CERT_E_CN_NO_MATCH).
  const struct {
    Cert cert;
    const char* reason;
  } cases[] = {{Cert::Untrusted, "certificate chain refused"},
               {Cert::Expired, "certificate chain refused"},
               {Cert::WrongHost, "refused by the SSL policy 0x800B010F"}};
  for (const auto& c : cases) {
    const Cert cert = c.cert;
    SCOPED_TRACE(httpsworld::Name(cert));
    const collect_sdk::PostResult direct =
        collect_sdk::PostBody(httpsworld::HttpsBase(cert) + "/sa?project=pc", "data_list=x&gzip=1");
    EXPECT_FALSE(direct.ok);
    EXPECT_EQ(direct.status, 0) << "the request must not have been answered";
#ifdef _WIN32
    // The product's own check refused it (natively OpenSSL does, in the handshake).
    EXPECT_EQ(direct.detail.rfind("localhost: ", 0), 0u) << direct.detail;
    EXPECT_NE(direct.detail.find(c.reason), std::string::npos) << direct.detail;
#endif

    testing::internal::CaptureStderr();
    EXPECT_FALSE(FlushOneRecord(cert));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Collector SDK send failed: "), std::string::npos) << err;
    EXPECT_EQ(StoredRecords(cert), "[]");
    Sdk::Close();
  }
}

}  // namespace

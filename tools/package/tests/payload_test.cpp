// The sample package with a payload block, run by the real package runner: the block is
// extracted byte for byte, it lies under the signature, and a block added after the
// signature is never taken for the payload.
#include "install/child_process.h"
#include "install/installer.h"
#include "app/settings.h"
#include "event_recorder.h"
#include "payload.h"
#include "sample_package.h"

#include <gtest/gtest.h>

namespace {

class PackagePayload : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Package = m_Root.path() + L"\\带 负载.exe";
    ASSERT_TRUE(zvtest::CopyTo(zvtest::SampleProgram(L"zv-package-payload.exe"), m_Package));
    m_InstallDir = m_Root.path() + L"\\安装 目录";
    m_Payload = zvtest::ReadBytes(zvtest::SampleProgram(L"payload-sample.bin"));
    ASSERT_EQ(m_Payload.size(), 1234567u);
    Settings().m_InstCmd.clear();
  }

  zvtest::TempDir m_Root{L"zv-payload"};
  std::wstring m_Package, m_InstallDir;
  std::string m_Payload;
};

TEST_F(PackagePayload, RunnerInstallsThePayloadByteForByte) {
  zvtest::EventRecorder recorder;
  {
    CInstaller installer(recorder.Callback(), L"\"" + m_Package + L"\"", m_InstallDir, true, false, true);
    installer.Start();
  }
  ASSERT_FALSE(recorder.Events().empty());
  EXPECT_EQ(recorder.Events().back().code, 2003) << "the installation did not succeed";
  EXPECT_EQ(zvtest::ReadBytes(m_InstallDir + L"\\payload.bin"), m_Payload);
  EXPECT_TRUE(Utils::FileExists(m_InstallDir + L"\\ZelvanPDF.exe"));
}

TEST_F(PackagePayload, SignatureCoversThePayloadAndItsTrailer) {
  const std::string pin = BuildConfig::kPublisherKeySha256;
  ASSERT_TRUE(VerifyCodeSignature(m_Package, pin));
  const std::string signedBytes = zvtest::ReadBytes(m_Package);
  const size_t start = signedBytes.find(m_Payload.substr(0, 64));
  ASSERT_NE(start, std::string::npos);
  const size_t trailer = signedBytes.find("ZVPAYLD1", start + m_Payload.size());
  ASSERT_NE(trailer, std::string::npos);
  struct Case {
    const char* name;
    size_t at;
  } cases[] = {{"the payload's first byte", start},
               {"the payload's last byte", start + m_Payload.size() - 1},
               {"the trailer's size field", trailer + 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = signedBytes;
    bytes[c.at] = static_cast<char>(bytes[c.at] ^ 0x01);
    const std::wstring altered = m_Root.path() + L"\\改动.exe";
    zvtest::WriteBytes(altered, bytes);
    EXPECT_FALSE(VerifyCodeSignature(altered, pin));
  }
}

// What a tampered package looks like: a block with a valid trailer after the signature.
// The package is started directly here, as nothing checks its signature then.
TEST_F(PackagePayload, BlockAfterTheSignatureIsNotExtracted) {
  std::string bytes = zvtest::ReadBytes(m_Package);
  const std::string evil(4096, 'E');
  Payload::Trailer trailer{bytes.size(), evil.size(), "evil.bin"};
  bytes += evil + Payload::EncodeTrailer(trailer);
  zvtest::WriteBytes(m_Package, bytes);

  zvtest::EventRecorder recorder;
  CInstaller installer(recorder.Callback(), L"\"" + m_Package + L"\"", m_InstallDir, true, false, true);
  ChildProcess child;
  child.Run(installer.BuildCommandLine());
  std::string output;
  char buffer[1024];
  size_t n = 0;
  while (child.ReadOutput(buffer, sizeof buffer, n)) output.append(buffer, n);
  child.WaitForExit(30000);
  EXPECT_NE(output.find("State=Success"), std::string::npos) << output;
  EXPECT_FALSE(Utils::FileExists(m_InstallDir + L"\\evil.bin"));
  EXPECT_EQ(zvtest::ReadBytes(m_InstallDir + L"\\payload.bin"), m_Payload);
}

}  // namespace

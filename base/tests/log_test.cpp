/*
 * Checks how a log line is built: the label taken from a compiler's function signature, the prefix
 * in front of it, and the formatted message. The label test feeds signatures straight to
 * LogLabelFromSignature, while the line tests put up a LogCapture, log through ZV_LOG and read
 * back what was collected. The capture has to exist before the logging call, since it installs the
 * sink.
 */
#include "base/log.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Two nested types around a static method, so that the label in the line has to keep both
// qualifiers.
struct Outer {
  struct Inner {
    static std::vector<std::wstring> LogSomething() {
      zvtest::LogCapture capture;
      // The argument itself holds "%d" and "%s"; formatting the finished message a second time
      // would change it.
      ZV_LOG(L"value=%d text=%ls\r\n", 42, L"50%d%s");
      return capture.lines();
    }
  };
};

TEST(Log, LabelIsTheQualifiedFunctionName) {
  struct Case { const char* signature; const char* label; };
  const Case cases[] = {
      {"void CDownloadInstaller::Start()", "CDownloadInstaller::Start"},
      {"static unsigned int Utils::Thread::CallBack(void*)", "Utils::Thread::CallBack"},
      {"int CurlClient::ProgressCallback(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)",
       "CurlClient::ProgressCallback"},
      {"bool Utils::HardDiskManager::CheckFreeSpace(const std::wstring&)",
       "Utils::HardDiskManager::CheckFreeSpace"},
      {"std::map<std::basic_string<wchar_t>, int> ns::Parse(const char*) const", "ns::Parse"},
      {"void ns::Each(F) [with F = std::function<void(int)>]", "ns::Each"},
      {"unsigned int __attribute__((stdcall)) Utils::Thread::CallBack(void*)", "Utils::Thread::CallBack"},
      {"int main()", "main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    EXPECT_EQ(Utils::LogLabelFromSignature(c.signature), c.label);
  }
}

TEST(Log, LineHasThePrefixAndTheMessage) {
  const auto lines = Outer::Inner::LogSomething();
  ASSERT_EQ(lines.size(), 1u);
  const std::string line = Utils::WideToUtf8(lines[0]);
  // The "%" characters of an argument are printed, not interpreted.
  const std::regex shape(
      R"(<P\d{5,}><T\d{5,}><\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}>\()"
      R"((\{anonymous\}::)?Outer::Inner::LogSomething\)<\d{4,}>: value=42 text=50%d%s\r\n)");
  EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

TEST(Log, LongLinesAndWideTextArriveWhole) {
  zvtest::LogCapture capture;
  const std::wstring big(5000, L'x');
  ZV_LOG(L"%ls|中文 %lld\r\n", big.c_str(), 1LL << 40);
  const auto lines = capture.lines();
  // Only one line may come out: text of 5000 characters must not be split or cut. 1LL << 40 is
  // 1099511627776, whose low 32 bits are all zero, so an argument narrowed to 32 bits would print
  // 0.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(big + L"|中文 1099511627776\r\n"), std::wstring::npos);
}

}  // namespace

#include "download/failure_report.h"

#include "base/text.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadFailureText, Table) {
  struct Case {
    DownloadFailureFacts facts;
    std::wstring text;
  };
  const Case cases[] = {
      {{-998, L"LibCurl", 5.0, true, 3},
       L"1.code=-998；2.msg=LibCurl；3.缓存磁盘容量=5.00G；4.缓存读写权限=可读；5.服务器连接状态code=3"},
      {{23, L"LibCurl", 0.0029, false, 0},
       L"1.code=23；2.msg=LibCurl；3.缓存磁盘容量=0.00G；4.缓存读写权限=无权限；5.服务器连接状态code=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.text));
    EXPECT_EQ(DownloadFailureText(c.facts), c.text);
  }
  // The window's buffer holds 200 characters: a longer text is cut, never overrun.
  const std::wstring cut = DownloadFailureText({7, std::wstring(300, L'x'), 1.0, true, 0});
  EXPECT_LE(cut.size(), 199u);
  EXPECT_EQ(cut.substr(0, 20), L"1.code=7；2.msg=xxxxx");
}

}  // namespace

// The progress page's arithmetic and texts. This test runs in both builds: the 32-bit
// build computes with the x87 unit, where carrying extended precision between steps
// would show 7 for 0.1 and 79 for the second install step.
#include "ui/progress.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "toolkit/core/resources.h"
#include "ui/program_texts.h"

namespace {

const std::wstring kProgressFormat = BuiltInText(kTextProgressFormat);
const std::wstring kLongProgressFormat = BuiltInText(kTextLongProgressFormat);

TEST(Progress, DownloadFillsTheScaledShareTruncated) {
  struct Case {
    double value, scale;
    int percent;
  };
  const Case cases[] = {
      {0.5, 0.7, 35}, {0.1, 0.7, 6},  // 6.999... truncated
      {0.0, 0.7, 0},  {1.0, 0.7, 70}, {1.0, 1.5, 150},  // the bar clamps, the arithmetic does not
      {0.5, 0.0, 0},  {1.0, 1e300, INT_MAX},             // a huge scale stays an int
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " x " << c.scale);
    EXPECT_EQ(DownloadPercent(c.value, c.scale), c.percent);
  }
}

TEST(Progress, InstallEventsMoveTheBarInSteps) {
  // Every event moves at least 15 % of the install share until 95 % of it.
  double fraction = 0.0;
  std::vector<int> shown;
  for (int i = 0; i < 8; ++i) {
    fraction = NextInstallFraction(fraction, 0.0);
    shown.push_back(InstallPercent(fraction, 0.7));
  }
  EXPECT_EQ(shown, (std::vector<int>{74, 78, 83, 88, 92, 97, 98, 98}));

  // A reported value beyond the steps wins; 1.0 fills the bar; the fraction never falls.
  EXPECT_EQ(InstallPercent(NextInstallFraction(0.15, 1.0), 0.7), 100);
  EXPECT_DOUBLE_EQ(NextInstallFraction(0.9, 0.2), 0.95);
  EXPECT_DOUBLE_EQ(NextInstallFraction(0.3, 0.8), 0.8);
}

// What a package reports is clamped to 0-1; what is not a finite number moves nothing;
// the bar and its text never go back.
TEST(Progress, InstallValuesOutsideTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double fraction, value, next;
  };
  const Case cases[] = {
      {"above 1", 0.15, 1.7, 1.0},
      {"far above", 0.15, 1e308, 1.0},
      {"below 0 still steps", 0.3, -5.0, 0.45},
      {"nan", 0.3, std::nan(""), 0.3},
      {"infinity", 0.3, inf, 0.3},
      {"minus infinity", 0.3, -inf, 0.3},
      {"past the step cap stays", 0.98, 0.1, 0.98},
      {"full stays full", 1.0, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(NextInstallFraction(c.fraction, c.value), c.next);
  }
  // Shown: 1.7 fills the bar and no more, and nothing after it takes it back.
  double fraction = 0.0;
  std::vector<int> shown;
  for (double value : {0.5, 1.7, 0.2, std::nan(""), 1e308, -1.0}) {
    fraction = NextInstallFraction(fraction, value);
    shown.push_back(InstallPercent(fraction, 0.7));
  }
  EXPECT_EQ(shown, (std::vector<int>{85, 100, 100, 100, 100, 100}));
  EXPECT_EQ(InstallPercent(1e308, 0.7), 100);
  EXPECT_EQ(InstallPercent(std::nan(""), 0.7), 70);
  EXPECT_EQ(InstallPercent(-3.0, 0.7), 70);
}

TEST(Progress, TextFormatChoice) {
  struct Case {
    const char* name;
    const wchar_t* userData;
    bool timed;
    uint32_t elapsedMs;
    std::wstring format;
  };
  const Case cases[] = {
      {"first minute", L"", true, 60000, kProgressFormat},
      {"after a minute", L"", true, 60001, kLongProgressFormat},
      {"no download yet", L"", false, 600000, kProgressFormat},
      {"the label's own format", L"%d%% done", true, 600000, L"%d%% done"},
      // A label text that is not a one-number format would read arguments that are not there.
      {"unusable label format", L"%s %d", false, 0, kProgressFormat},
      {"label text without a number", L"Installing", true, 61000, kLongProgressFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgressFormat(c.userData, c.timed, c.elapsedMs), c.format);
  }
  EXPECT_EQ(ProgressText(kProgressFormat, 35), L"正在安装中:35%，请稍候...");
  EXPECT_EQ(ProgressText(kLongProgressFormat, 98), L"正在安装中:98%，请耐心等待...");
  EXPECT_EQ(ProgressText(L"%300d", 1), L"");  // does not fit 250 characters
}

TEST(Progress, TextInTheLoadedLanguageUnlessItIsNoUsableFormat) {
  zvui::TextTable& table = zvui::GetTextTable();
  table.Add(kTextProgressFormat, L"Installing: %d %%, please wait...");
  table.Add(kTextLongProgressFormat, L"Installing: %s");  // would read a string that is not there
  EXPECT_EQ(ProgressText(ProgressFormat(L"", true, 100), 35), L"Installing: 35 %, please wait...");
  EXPECT_EQ(ProgressText(ProgressFormat(L"", true, 60001), 98), L"正在安装中:98%，请耐心等待...");
  table.Clear();
  EXPECT_EQ(ProgressText(UsualProgressFormat(), 0), L"正在安装中:0%，请稍候...");
}

}  // namespace

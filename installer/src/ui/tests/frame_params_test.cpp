/*
 * Checks, without creating a window, how a layout name becomes frame parameters, which result each
 * dialog button gives and how shadow attributes are parsed. The shadow tests feed
 * ReadShadowSettings from a map through Attributes, which also logs the names requested. They can
 * therefore check both the parsed values and which attributes were left unread.
 */
#include "ui/frame_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

TEST(FrameParams, EveryLayoutGetsTheSkinResourceAndItsClassName) {
  struct Case {
    const wchar_t* layout;
    const wchar_t* className;
  };
  const Case cases[] = {
      {L"MessageBox1Wnd.xml", L"MessageBox1Wnd"},
      {L"MainWnd.xml", L"MainWnd"},
      {L"InstalledPathTipWnd.xml", L"InstalledPathTipWnd"},
      {L"skin.v2.xml", L"skin.v2"},  // up to the last dot
      {L"NoExtension", L"NoExtension"},
  };
  for (const Case& c : cases) {
    // Names the layout in a failure message, as the expectations below are shared by all cases.
    SCOPED_TRACE(testing::Message() << c.layout);
    const FrameParams p = MakeFrameParams(c.layout);
    EXPECT_EQ(p.m_ResourceType, 4);
    EXPECT_EQ(p.m_ResourceId, 147);
    EXPECT_EQ(p.m_SkinFolder, L"");
    EXPECT_EQ(p.m_LayoutFile, c.layout);
    EXPECT_EQ(p.m_ClassName, c.className);
  }
}

TEST(DialogRules, ResultsOfTheButtons) {
  EXPECT_EQ(DialogResultForClick(DialogButton::kOk), 0);
  EXPECT_EQ(DialogResultForClick(DialogButton::kCancel), 1);
  EXPECT_EQ(DialogResultForClick(DialogButton::kOther), 2);
}

struct Attributes {
  std::map<std::wstring, std::wstring> values;
  // Names in the order requested, repeats included.
  std::vector<std::wstring> asked = {};
  // The returned function holds this pointer, so the Attributes object must outlive it and stay
  // where it is.
  AttributeLookup lookup() {
    return [this](const wchar_t* name, std::wstring& value) {
      // Logged before the search, so names that are not in the map count as asked too.
      asked.push_back(name);
      const auto it = values.find(name);
      if (it == values.end()) return false;
      value = it->second;
      return true;
    };
  }
};

TEST(ShadowSettings, ShippedLayoutValues) {
  // The outer braces fill the struct, the next pair the map and the inner ones its entries.
  Attributes a{{{L"showshadow", L"true"},
                {L"shadowsize", L"6"},
                {L"shadowsharpness", L"10"},
                {L"shadowdarkness", L"20"},
                {L"shadowposition", L"1,1"},
                {L"shadowcolor", L"#26003B76"}}};
  const ShadowSettings s = ReadShadowSettings(a.lookup());
  EXPECT_TRUE(s.enabled);
  EXPECT_FALSE(s.hasImage);
  EXPECT_TRUE(s.hasSize && s.hasSharpness && s.hasDarkness && s.hasPosition && s.hasColor);
  EXPECT_EQ(s.size, 6);
  EXPECT_EQ(s.sharpness, 10);
  EXPECT_EQ(s.darkness, 20);
  EXPECT_EQ(s.positionX, 1);
  EXPECT_EQ(s.positionY, 1);
  // Eight digits carry their own alpha, here 0x26 in the top byte.
  EXPECT_EQ(s.color, 0x26003B76u);
}

TEST(ShadowSettings, DisabledUnlessShowShadowIsTrueAndNothingElseIsRead) {
  // Near misses such as "1" and "yes" do not enable the shadow; the word true does, in any of the
  // letter cases tried in this file.
  for (const wchar_t* show : {L"false", L"1", L"", L"yes"}) {
    SCOPED_TRACE(testing::Message() << "showshadow=" << show);
    Attributes a{{{L"showshadow", show}, {L"shadowsize", L"6"}}};
    EXPECT_FALSE(ReadShadowSettings(a.lookup()).enabled);
    // A size is on offer, yet the log holds one name: reading stops once the shadow turns out to
    // be disabled.
    EXPECT_EQ(a.asked, std::vector<std::wstring>{L"showshadow"});
  }
  Attributes none;
  EXPECT_FALSE(ReadShadowSettings(none.lookup()).enabled);
  // A missing attribute disables the shadow just as a wrong value does, after the same single
  // lookup.
  EXPECT_EQ(none.asked.size(), 1u);
  Attributes upper{{{L"showshadow", L"TRUE"}}};
  const ShadowSettings s = ReadShadowSettings(upper.lookup());
  EXPECT_TRUE(s.enabled);
  // With nothing but the switch set, every flag stays false, and CSkinFrame::InitWindow then
  // leaves the shadow's own defaults in place.
  EXPECT_FALSE(s.hasSize || s.hasSharpness || s.hasDarkness || s.hasPosition || s.hasColor || s.hasImage);
}

TEST(ShadowSettings, ImageModeAndNumberLists) {
  Attributes a{{{L"showshadow", L"True"},
                {L"shadowimage", L"res\\shadow.png"},
                {L"shadowcorner", L"5;6;7;8"},
                {L"shadowholeoffset", L"-1,2"},
                {L"shadowposition", L"-3x4"},
                {L"shadowcolor", L"FF0000"}}};
  const ShadowSettings s = ReadShadowSettings(a.lookup());
  EXPECT_TRUE(s.hasImage);
  EXPECT_EQ(s.image, L"res\\shadow.png");
  // Semicolons separate numbers as commas do. The arrays are copied into vectors to compare their
  // contents.
  EXPECT_EQ(std::vector<int>(s.corner, s.corner + 4), (std::vector<int>{5, 6, 7, 8}));
  // Two numbers given for four places fill the first two, and the rest stay 0.
  EXPECT_EQ(std::vector<int>(s.holeOffset, s.holeOffset + 4), (std::vector<int>{-1, 2, 0, 0}));
  // In "-3x4" the x acts as the separator and the minus sign belongs to the 3.
  EXPECT_EQ(s.positionX, -3);
  EXPECT_EQ(s.positionY, 4);
  EXPECT_EQ(s.color, 0xFFFF0000u);  // six digits: opaque

  // Text that is not a colour leaves the flag false without disabling the shadow settings as a
  // whole.
  Attributes badColor{{{L"showshadow", L"true"}, {L"shadowcolor", L"blue"}}};
  EXPECT_FALSE(ReadShadowSettings(badColor.lookup()).hasColor);

  // Corner and hole offset belong to the image mode only.
  Attributes noImage{{{L"showshadow", L"true"}, {L"shadowcorner", L"5,5,5,5"}}};
  // The result is dropped because the check is on the names requested, not on the values.
  ReadShadowSettings(noImage.lookup());
  EXPECT_EQ(std::count(noImage.asked.begin(), noImage.asked.end(), L"shadowcorner"), 0);
}

}  // namespace

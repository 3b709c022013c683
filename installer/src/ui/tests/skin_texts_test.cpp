// The shipped skin's language file against everything that names its texts: every id a
// layout gives (textid=, accnameid=), every text the program shows by id, the button
// labels and the screen reader's action names has a non-empty text in all three languages; a layout's own text, shown when a
// skin has no language file, is the Simplified Chinese one. The file is read with the
// installer's own loader, so in the Win32 build this also shows that the texts survive
// the decoding whatever the code page of the prefix (1252, or 936 in the second run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/language.h"
#include "base/text.h"
#include "toolkit/core/accessibility.h"
#include "toolkit/core/manager.h"
#include "toolkit/core/resources.h"
#include "toolkit/markup/markup_loader.h"
#include "ui/program_texts.h"
#include "ui/sequence_controls.h"
#include "ui/sequence_frame.h"

namespace {

const char* const kLayouts[] = {"mainWnd.xml",        "exitTipWnd.xml",     "InstalledPathTipWnd.xml",
                                "MessageBox1Wnd.xml", "MessageBox2Wnd.xml", "NetworkTipWnd.xml"};
// The button labels that the layouts draw at run time.
constexpr int kFirstButtonLabel = 300, kLastButtonLabel = 312;

std::string ReadSkinFile(const std::string& name) {
  std::ifstream in(std::string(ZV_SKIN_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Languages {
  zvui::TextTable table[kLanguageCount];
  Languages() {
    const std::string file = ReadSkinFile("language.json");
    for (int i = 0; i < kLanguageCount; ++i) EXPECT_EQ(LoadLanguageFile(&file, i, L"", table[i]), i);
  }
  void ExpectComplete(int id, const std::string& where) const {
    for (int i = 0; i < kLanguageCount; ++i) {
      EXPECT_TRUE(table[i].Has(id) && !table[i].Get(id).empty())
          << where << ": text " << id << " missing in " << Utils::WideToUtf8(LanguageTagAt(i));
    }
  }
};

TEST(SkinTexts, EveryIdOfTheLayoutsIsInEveryLanguage) {
  const Languages languages;
  int named = 0;
  for (const char* layout : kLayouts) {
    zvui::ControlManager manager;
    std::wstring error;
    auto root = zvui::LoadMarkup(ReadSkinFile(layout), manager, zvui::CreateSequenceControl, &error);
    ASSERT_NE(root, nullptr) << layout << ": " << Utils::WideToUtf8(error);
    root->ForEach([&](zvui::Control* c) {
      const std::string where = std::string(layout) + " " + Utils::WideToUtf8(c->GetName());
      if (c->GetTextId() >= 0) {
        ++named;
        languages.ExpectComplete(c->GetTextId(), where);
        EXPECT_EQ(Utils::WideToUtf8(c->GetText()), Utils::WideToUtf8(languages.table[1].Get(c->GetTextId())))
            << where << ": the layout's text is not the Simplified Chinese one";
      }
      if (c->GetAccNameId() >= 0) {
        ++named;
        languages.ExpectComplete(c->GetAccNameId(), where);
        EXPECT_EQ(Utils::WideToUtf8(c->GetAccName()), Utils::WideToUtf8(languages.table[1].Get(c->GetAccNameId())))
            << where << ": the layout's accessible name is not the Simplified Chinese one";
      }
    });
  }
  EXPECT_GT(named, 20);
}

TEST(SkinTexts, ProgramTextsAndButtonLabelsAreInEveryLanguage) {
  const Languages languages;
  for (size_t i = 0; i < kProgramTextCount; ++i) {
    const ProgramText& text = kProgramTexts[i];
    languages.ExpectComplete(text.id, "program text");
    EXPECT_EQ(Utils::WideToUtf8(languages.table[1].Get(text.id)), Utils::WideToUtf8(text.builtIn))
        << "text " << text.id << ": the built-in text is not the Simplified Chinese one";
  }
  for (int id = kFirstButtonLabel; id <= kLastButtonLabel; ++id) languages.ExpectComplete(id, "button label");
  for (int id : {zvui::kAccTextPress, zvui::kAccTextCheck, zvui::kAccTextUncheck, zvui::kAccTextOpen,
                 zvui::kAccTextEdit})
    languages.ExpectComplete(id, "screen reader action");
  // The progress texts are printf formats with one number in every language.
  for (int l = 0; l < kLanguageCount; ++l) {
    for (int id : {kTextProgressFormat, kTextLongProgressFormat})
      EXPECT_TRUE(IsSingleIntegerPattern(languages.table[l].Get(id))) << id << " in " << l;
  }
}

TEST(SkinTexts, TextsArriveAsWrittenWhateverTheCodePage) {
  const Languages languages;
  EXPECT_EQ(languages.table[2].Get(kTextChooseFolder), L"選擇資料夾");
  EXPECT_EQ(languages.table[2].Get(111), L"建立桌面捷徑");
  EXPECT_EQ(languages.table[1].Get(kTextInvalidPath), L"无效路径");
  EXPECT_EQ(languages.table[0].Get(kTextProgressFormat), L"Installing: %d %%, please wait...");
  const struct {
    const char* utf8;
    const wchar_t* text;
  } cases[] = {
      {"磁碟空間不足", L"磁碟空間不足"},
      {"裏面的檔案", L"裏面的檔案"},
      {"Caf\xC3\xA9 \xE2\x80\x94 ok", L"Caf\u00E9 \u2014 ok"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeLanguageText(c.utf8), c.text) << c.utf8;
  EXPECT_EQ(DecodeLanguageText("a\xFF" "b"), L"a\uFFFDb");

  // The prefix's code page is the one this run stands for: through the ANSI code page
  // (the detour the texts no longer take) Traditional Chinese is lost in 1252.
  const char* expected = std::getenv("ZV_EXPECT_ACP");
  const std::wstring traditional = L"選擇資料夾";
  const bool survivesAnsi = Utils::AnsiToWide(Utils::WideToAnsi(traditional)) == traditional;
  if (expected && std::string(expected) == "1252") EXPECT_FALSE(survivesAnsi);
  if (expected && std::string(expected) == "936") EXPECT_TRUE(survivesAnsi);
}

}  // namespace

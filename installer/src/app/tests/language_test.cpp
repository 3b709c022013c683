// The language file rules on real 7z archives made here with 7zz, read by the skin's
// archive reader: which language is chosen, what is loaded, what is left alone.
#include "app/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "test_support.h"
#include "toolkit/archive/resource_archive.h"
#include "toolkit/core/resources.h"

namespace {

const char kTexts[] =
    R"([{"id": 104, "en-US": "Not enough disk space", "zh-CN": "磁盘空间不足", "zh-TW": "磁碟空間不足"},
        {"id": 105, "en-US": "English only"},
        "not an object", 7,
        {"en-US": "no id", "zh-CN": "没有编号"}])";

class LanguageFiles : public testing::Test {
 protected:
  void TearDown() override { zvui::SetSharedArchive(nullptr); }

  // An archive holding the members, opened with the skin's reader.
  std::shared_ptr<const zvui::ResourceArchive> Archive(const std::map<std::string, std::string>& members) {
    const std::string dir = Utils::WideToUtf8(m_Dir.path()) + "/a" + std::to_string(++m_Count);
    const std::string archive = dir + ".7z";
    EXPECT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    for (const auto& [name, bytes] : members) std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    const std::string pack =
        "cd '" + dir + "' && '" ZV_7ZZ "' a -t7z -m0=lzma2 -bso0 -bsp0 '" + archive + "' . >/dev/null";
    EXPECT_EQ(std::system(pack.c_str()), 0);
    auto opened = std::make_shared<zvui::ResourceArchive>();
    EXPECT_TRUE(opened->OpenFile(Utils::Utf8ToWide(archive)));
    return opened;
  }

  zvtest::TempDir m_Dir{L"zv-language"};
  int m_Count = 0;
};

TEST_F(LanguageFiles, LoadsTheChosenLanguageOfEveryObject) {
  const auto archive = Archive({{"language.json", kTexts}, {"mainWnd.xml", "<Window/>"}});
  const std::string* file = archive->Find(kLanguageFileName);
  ASSERT_NE(file, nullptr);

  zvui::TextTable table;
  EXPECT_EQ(LoadLanguageFile(file, 1, L"", table), 1);
  EXPECT_EQ(table.Get(104), L"磁盘空间不足");
  EXPECT_TRUE(table.Has(105));  // the element has no zh-CN text: loaded as empty
  EXPECT_EQ(table.Get(105), L"");
  EXPECT_EQ(table.Get(0), L"没有编号");  // no "id": id 0
  EXPECT_EQ(table.Count(), 3u);           // the string and the number are skipped

  zvui::TextTable english;
  EXPECT_EQ(LoadLanguageFile(file, 0, L"", english), 0);
  EXPECT_EQ(english.Get(104), L"Not enough disk space");
  EXPECT_EQ(english.Get(105), L"English only");
}

TEST_F(LanguageFiles, TagDecidesTheLanguageBeforeTheIndex) {
  const auto archive = Archive({{"language.json", kTexts}});
  const std::string* file = archive->Find(kLanguageFileName);
  struct Case {
    int index;
    const wchar_t* tag;
    int chosen;
    const wchar_t* text104;
  };
  const Case cases[] = {
      {0, L"zh-TW", 2, L"磁碟空間不足"},
      {2, L"en-US", 0, L"Not enough disk space"},
      {1, L"ZH-TW", 1, L"磁盘空间不足"},  // tags are compared exactly: the index stays
      {2, L"", 2, L"磁碟空間不足"},
      {7, L"", 0, L"Not enough disk space"},  // no such index
      {-1, L"fr-FR", 0, L"Not enough disk space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << Utils::WideToUtf8(c.tag));
    zvui::TextTable table;
    EXPECT_EQ(LoadLanguageFile(file, c.index, c.tag, table), c.chosen);
    EXPECT_EQ(table.Get(104), c.text104);
  }
}

TEST_F(LanguageFiles, LoadingAgainReplacesOnlyTheListedIds) {
  const auto archive = Archive({{"language.json", kTexts}});
  zvui::TextTable table;
  table.Add(104, L"layout text");
  table.Add(300, L"other text");
  LoadLanguageFile(archive->Find(kLanguageFileName), 0, L"", table);
  LoadLanguageFile(archive->Find(kLanguageFileName), 2, L"", table);
  EXPECT_EQ(table.Get(104), L"磁碟空間不足");
  EXPECT_EQ(table.Get(105), L"");
  EXPECT_EQ(table.Get(300), L"other text");
}

TEST_F(LanguageFiles, UnusableFilesLoadNothing) {
  const std::string tooLarge = "[" + std::string(kLanguageFileMaxBytes, ' ') + "]";
  struct Case {
    const char* name;
    std::map<std::string, std::string> members;
    int result;
  };
  const Case cases[] = {
      {"no language file", {{"mainWnd.xml", "<Window/>"}}, 0},
      {"empty", {{"language.json", ""}}, 0},
      {"larger than 4 MiB", {{"language.json", tooLarge}}, 0},
      {"not JSON: the index is still chosen", {{"language.json", "[{\"id\": 104, \"zh-TW\": "}}, 2},
      {"a root that is no list", {{"language.json", "\"text\""}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto archive = Archive(c.members);
    zvui::TextTable table;
    table.Add(104, L"layout text");
    EXPECT_EQ(LoadLanguageFile(archive->Find(kLanguageFileName), 2, L"", table), c.result);
    EXPECT_EQ(table.Get(104), L"layout text");
    EXPECT_EQ(table.Count(), 1u);
  }
  // Exactly 4 MiB is still read.
  zvui::TextTable table;
  const std::string limit = R"([{"id":1,"en-US":"x"}])";
  const auto archive = Archive({{"language.json", limit + std::string(kLanguageFileMaxBytes - limit.size(), ' ')}});
  EXPECT_EQ(LoadLanguageFile(archive->Find(kLanguageFileName), 0, L"", table), 0);
  EXPECT_EQ(table.Get(1), L"x");
}

TEST_F(LanguageFiles, ObjectRootAndTextEndingAtANul) {
  zvui::TextTable table;
  const std::string withNul = std::string(R"([{"id": 1, "en-US": "one"}])") + '\0' + "not json at all";
  const auto first = Archive({{"language.json", withNul}});
  EXPECT_EQ(LoadLanguageFile(first->Find(kLanguageFileName), 0, L"", table), 0);
  EXPECT_EQ(table.Get(1), L"one");
  const auto second = Archive({{"language.json", R"({"a": {"id": 2, "en-US": "two"}, "b": {"id": 3, "en-US": "three"}})"}});
  LoadLanguageFile(second->Find(kLanguageFileName), 0, L"", table);
  EXPECT_EQ(table.Get(2), L"two");
  EXPECT_EQ(table.Get(3), L"three");
}

TEST_F(LanguageFiles, InstalledProductsLanguageFromItsConfig) {
  const auto archive = Archive({{"LANGUAGE.json", kTexts}});  // names are matched without case
  zvui::SetSharedArchive(archive);
  zvtest::TempDir product(L"zv-product");
  EXPECT_EQ(InstalledLanguageTag(product.path()), L"");
  EXPECT_EQ(ReadInstalledLanguage(product.path()), 0);
  struct Case {
    const char* config;
    int index;
  };
  const Case cases[] = {
      {"[Install]\r\nLanguage=zh-TW\r\n", 2},
      {"[Install]\r\nLanguage=zh-CN\r\n", 1},
      {"[Install]\r\nLanguage=zh-tw\r\n", 0},
      {"[Install]\r\n", 0},  // no key: "en-US"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    product.write(L"config.ini", c.config);
    EXPECT_EQ(ReadInstalledLanguage(product.path()), c.index);
  }
  product.write(L"config.ini", "[Install]\r\nLanguage=zh-TW\r\n");
  EXPECT_EQ(ReadInstalledLanguage(product.path()), 2);
  EXPECT_EQ(zvui::GetTextTable().Get(104), L"磁碟空間不足");
  // Without a language file nothing is loaded and the first language stands.
  zvui::SetSharedArchive(Archive({{"mainWnd.xml", "<Window/>"}}));
  EXPECT_EQ(ReadInstalledLanguage(product.path()), 0);
  zvui::SetSharedArchive(nullptr);
  EXPECT_EQ(LoadLanguage(1, L""), 0);
}

TEST(LanguageTexts, EveryLanguageIsDecodedFromUtf8) {
  const std::string file =
      R"([{"id": 1, "en-US": "Caf\u00e9 — ok", "zh-CN": "选择文件夹", "zh-TW": "選擇資料夾"}])";
  const wchar_t* const expected[] = {L"Caf\u00E9 \u2014 ok", L"选择文件夹", L"選擇資料夾"};
  for (int i = 0; i < kLanguageCount; ++i) {
    zvui::TextTable table;
    LoadLanguageFile(&file, i, L"", table);
    EXPECT_EQ(table.Get(1), expected[i]) << i;
  }
}

TEST(LanguageTexts, InitialLanguage) {
  constexpr unsigned kEnglishUs = 0x0409, kGerman = 0x0407, kChinaCn = 0x0804, kSingapore = 0x1004,
                     kTaiwan = 0x0404, kHongKong = 0x0C04, kMacao = 0x1404, kHant = 0x7C04, kHans = 0x0004,
                     kJapanese = 0x0411;
  struct Case {
    const char* name;
    bool given;
    int option;
    const wchar_t* installed;
    unsigned ui;
    int index;
  };
  const Case cases[] = {
      {"English system", false, 0, L"", kEnglishUs, 0},
      {"German system", false, 0, L"", kGerman, 0},
      {"Japanese system", false, 0, L"", kJapanese, 0},
      {"mainland China", false, 0, L"", kChinaCn, 1},
      {"Singapore", false, 0, L"", kSingapore, 1},
      {"neutral Simplified", false, 0, L"", kHans, 1},
      {"Taiwan", false, 0, L"", kTaiwan, 2},
      {"Hong Kong", false, 0, L"", kHongKong, 2},
      {"Macao", false, 0, L"", kMacao, 2},
      {"neutral Traditional", false, 0, L"", kHant, 2},
      {"installed product wins over the system", false, 0, L"zh-TW", kEnglishUs, 2},
      {"installed English on a Chinese system", false, 0, L"en-US", kChinaCn, 0},
      {"an unknown installed tag leaves the system's", false, 0, L"zh-tw", kTaiwan, 2},
      {"the option wins over both", true, 1, L"zh-TW", kEnglishUs, 1},
      {"the option 0 is English, also on a Chinese system", true, 0, L"", kChinaCn, 0},
      {"an option outside the table", true, 7, L"zh-TW", kTaiwan, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InitialLanguageIndex(c.given, c.option, c.installed, c.ui), c.index) << c.name;
  }
}

TEST(LanguageTexts, TagForThePackage) {
  EXPECT_EQ(LanguageTagFor(false, 1), L"");  // no selector: no "-inslang="
  EXPECT_EQ(LanguageTagFor(true, 0), L"en-US");
  EXPECT_EQ(LanguageTagFor(true, 1), L"zh-CN");
  EXPECT_EQ(LanguageTagFor(true, 2), L"zh-TW");
  EXPECT_EQ(LanguageTagFor(true, -1), L"");
  EXPECT_EQ(LanguageTagFor(true, 3), L"");
}

}  // namespace

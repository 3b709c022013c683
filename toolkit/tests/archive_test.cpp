/*
 * Opens real archives and checks what can be looked up in them by name. The skin tests share one
 * archive, opened before the first of them and deleted after the last, and only read from it. The
 * fixture and rejection tests open their own, from a file or from bytes in memory. Lookups return
 * a pointer to the unpacked content, or null when no file has that name.
 */
#include <gtest/gtest.h>

#include "skin_files.h"
#include "toolkit/archive/resource_archive.h"

namespace zvui {
namespace {

class SkinArchiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    archive_ = new ResourceArchive;
    // Shared by the whole suite, so a test must not reopen or change it.
    ASSERT_TRUE(archive_->OpenFile(zvtest::SkinArchivePath()));
  }
  static void TearDownTestSuite() {
    delete archive_;
    archive_ = nullptr;
  }
  static ResourceArchive* archive_;
};
ResourceArchive* SkinArchiveTest::archive_ = nullptr;

// Upper and lower case and both slashes are treated alike, but a name has to be the full path from
// the root, without a leading separator.
TEST_F(SkinArchiveTest, FindsEntriesWhateverTheCaseAndSeparator) {
  struct Case {
    const wchar_t* name;
    bool found;
  } cases[] = {
      {L"MainWnd.xml", true},
      {L"mainWnd.xml", true},
      {L"ExitTipWnd.xml", true},
      {L"res\\mainWnd\\Cb1.png", true},
      {L"RES/MAINWND/BG1.PNG", true},
      {L"res\\mainWnd\\progressAnimate\\001.png", true},
      {L"res\\mainWnd\\progressAnimate\\091.png", true},
      {L"res\\mainWnd\\progressAnimate\\091@2x.png", true},
      // The running animation's frames start at 001.
      {L"res\\mainWnd\\progressAnimate\\000.png", false},
      {L"res\\mainWnd\\progressAnimate\\092.png", false},
      {L"res/mainWnd", false},  // a folder is not an entry
      {L"", false},
      {L"/mainWnd.xml", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "name: " << Utils::WideToUtf8(c.name));
    EXPECT_EQ(archive_->Find(c.name) != nullptr, c.found);
  }
}

TEST_F(SkinArchiveTest, UnpacksEveryFileWholly) {
  // Six layouts, 257 images, their 257 2x twins and language.json.
  EXPECT_EQ(archive_->Count(), 521u);
  const std::string* layout = archive_->Find(L"MainWnd.xml");
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(*layout, zvtest::ReadSkinLayout("mainWnd.xml"));
  const std::string* png = archive_->Find(L"res\\mainWnd\\bg1.png");
  ASSERT_NE(png, nullptr);
  ASSERT_GT(png->size(), 8u);
  // The signature of a PNG file starts with a non-text byte, so the letters begin at index 1.
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

#ifdef ZV_FIXTURE_ARCHIVE
TEST(ResourceArchive, KeepsEmptyFilesAndSkipsFolders) {
  ResourceArchive archive;
  ASSERT_TRUE(archive.OpenFile(Utils::Utf8ToWide(ZV_FIXTURE_ARCHIVE)));
  // Three files; the folders that hold two of them are not counted.
  EXPECT_EQ(archive.Count(), 3u);
  struct Case {
    const wchar_t* name;
    const char* content;  // null: not found
  } cases[] = {
      {L"empty.txt", ""},
      {L"DIR\\sub\\file.BIN", "abc"},
      {L"子目录/名字.txt", "中文"},
      {L"子目录\\名字.TXT", "中文"},
      {L"dir", nullptr},
      {L"dir/Sub", nullptr},
      {L"子目录", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utils::WideToUtf8(c.name));
    const std::string* found = archive.Find(c.name);
    // Null stands for a name that must not be found, whereas "" is a file that exists and is
    // empty.
    if (!c.content) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, c.content);
  }
}
#endif

TEST(ResourceArchive, RejectsDataThatIsNoArchive) {
  std::string bytes;
  ResourceArchive full;
  ASSERT_TRUE(full.OpenFile(zvtest::SkinArchivePath()));
  {
    std::ifstream in(std::string(ZV_SKIN_ARCHIVE_FILE), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Makes sure that half of the data and its first 32 bytes are real cuts.
  ASSERT_GT(bytes.size(), 1000u);
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"text", "not an archive at all"},
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"header only", bytes.substr(0, 32)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResourceArchive archive;
    EXPECT_FALSE(archive.Open(c.data.data(), c.data.size()));
    // After a failed open the object can still be asked, and it answers as closed and without
    // entries.
    EXPECT_FALSE(archive.IsOpen());
    EXPECT_EQ(archive.Find(L"mainWnd.xml"), nullptr);
  }
  ResourceArchive missing;
  EXPECT_FALSE(missing.OpenFile(L"no-such-archive.7z"));
}

}  // namespace
}  // namespace zvui

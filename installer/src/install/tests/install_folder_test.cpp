// The folder checks of an install request on real folders: long paths around the limit,
// a level that cannot be made, a read-only drive and a drive without room. Run through
// cmake/with-test-disks.sh, which lends the read-only drive and the small one.
#include "install/download_installer.h"
#include "install/install_folder.h"
#include "install/locations.h"
#include "test_support.h"
#include "base/system.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

std::wstring Drive(const char* variable) {
  const std::wstring drive = Utils::GetEnv(Utils::Utf8ToWide(variable));
  EXPECT_FALSE(drive.empty()) << variable << " is unset: run the test through cmake/with-test-disks.sh";
  return drive;
}

// Every file and folder under root: a refused request must leave it as it was.
std::set<std::wstring> Tree(const std::wstring& root) {
  std::set<std::wstring> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    entries.insert(it->path().wstring());
  return entries;
}

// base followed by folders of Chinese characters and blanks, exactly `length` characters.
std::wstring PathOfLength(const std::wstring& base, size_t length) {
  const std::wstring filler = L"安装 目录 abcdefghij 安装 目录 abcdefghij 安装 目录 abcdefghij";
  std::wstring path = base;
  while (path.size() < length) {
    const size_t room = length - path.size() - 1;  // after the backslash
    path += L'\\';
    path += filler.substr(0, room < filler.size() ? room : filler.size());
    if (path.back() == L' ') path.back() = L'x';  // a folder name does not end in a blank
  }
  return path;
}

TEST(InstallFolder, RequestsAreAcceptedOrRefusedWithNothingLeftBehind) {
  zvtest::TempDir dir{L"zv-folder"};
  const std::wstring small = Drive("ZV_SMALL_DISK");
  const std::wstring readonly = Drive("ZV_READONLY_DISK");
  ASSERT_FALSE(small.empty() || readonly.empty());
  const size_t longest = kMaxPathBuffer - 1 - std::wcslen(kPackageFileName);
  struct Case {
    const char* name;
    std::wstring folder;
    std::wstring root;  // what a refusal must leave unchanged
    InstallFolderVerdict verdict;
  };
  const Case cases[] = {
      {"the longest folder the package fits in", PathOfLength(dir.path(), longest), dir.path(),
       InstallFolderVerdict::kUsable},
      {"one past it", PathOfLength(dir.path(), longest + 1), dir.path(), InstallFolderVerdict::kInvalidPath},
      {"259 characters", PathOfLength(dir.path(), 259), dir.path(), InstallFolderVerdict::kInvalidPath},
      {"260 characters", PathOfLength(dir.path(), 260), dir.path(), InstallFolderVerdict::kInvalidPath},
      // Two levels are made before the third cannot be: both go again.
      {"a level that cannot be made", dir.path() + L"\\新 一层\\二 层\\坏<名\\DIDUDOvevav", dir.path(),
       InstallFolderVerdict::kInvalidPath},
      // Wine would make it; Windows opens the console device instead.
      {"a device name as a level", dir.path() + L"\\con\\DIDUDOvevav", dir.path(), InstallFolderVerdict::kInvalidPath},
      {"a read-only drive", readonly + L"\\已有 文件夹\\DIDUDOvevav", readonly + L"\\",
       InstallFolderVerdict::kInvalidPath},
      {"an existing folder that cannot be written", readonly + L"\\已有 文件夹", readonly + L"\\",
       InstallFolderVerdict::kInvalidPath},
      {"a drive with less than 1 GiB free", small + L"\\装 这里\\DIDUDOvevav", small + L"\\",
       InstallFolderVerdict::kNoRoom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + Utils::WideToUtf8(c.folder));
    const std::set<std::wstring> before = Tree(c.root);
    EXPECT_EQ(CheckInstallFolder(c.folder), c.verdict);
    if (c.verdict == InstallFolderVerdict::kUsable) {
      EXPECT_TRUE(fs::is_directory(c.folder));
      EXPECT_FALSE(Utils::FileExists(c.folder + kPackageFileName)) << "the probe file is left";
    } else {
      std::set<std::wstring> added;
      for (const std::wstring& entry : Tree(c.root))
        if (!before.count(entry)) added.insert(entry);
      EXPECT_TRUE(added.empty()) << "a refused request left " << Utils::WideToUtf8(*added.begin());
      EXPECT_EQ(Tree(c.root).size(), before.size()) << "a refused request removed something";
    }
  }
}

}  // namespace

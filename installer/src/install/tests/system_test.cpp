// The registry record, the folders and the installed product's settings files against
// the real registry and file system of the Wine prefix.
#include "install/app_settings.h"
#include "install/locations.h"
#include "install/registry.h"
#include "event_recorder.h"
#include "sample_package.h"
#include "base/profile.h"
#include "base/system.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <cwctype>

namespace {

// Runs the registry, folder and settings functions against the real HKEY_CURRENT_USER, environment
// and disk, so these tests touch state that outlives a single test. DeleteRecord clears the
// product's registry record; the RegistryRecord fixture calls it around each of its tests, and
// DefaultAndCustomFolders calls it by hand. On an account with a real installation that record is
// lost. Test files go into temporary folders, and tests that replace APPDATA save it first and set
// it back at their end.
void DeleteRecord() {
  SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KorvelSoft");  // only when nothing else is in it
}

class RegistryRecord : public ::testing::Test {
 protected:
  // Clears the record beforehand too, because an aborted run never reaches TearDown and the first
  // test expects no key.
  void SetUp() override { DeleteRecord(); }
  void TearDown() override { DeleteRecord(); }
  // Each test gets a fixture object of its own and with it a new folder.
  zvtest::TempDir m_Root{L"zv-reg"};
};

TEST_F(RegistryRecord, StringsRoundTripWithoutTheirNul) {
  // A marker value: a failed read must leave the caller's string as it was, both without the key
  // and without the value.
  std::wstring value = L"unchanged";
  EXPECT_FALSE(ReadRegistryString(L"InstallPath", value));  // no key
  EXPECT_EQ(value, L"unchanged");

  const std::wstring folder = L"D:\\安装 目录\\DIDUDOvevav";
  ASSERT_TRUE(WriteRegistryString(L"InstallPath", folder));
  EXPECT_FALSE(ReadRegistryString(L"UnInstallEp", value));  // key without the value
  EXPECT_EQ(value, L"unchanged");
  ASSERT_TRUE(ReadRegistryString(L"InstallPath", value));
  EXPECT_EQ(value, folder);

  // Opened directly, past the functions under test, to see the type and size that were really
  // stored.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRegistryKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD type = 0, bytes = 0;
  // The null data pointer asks for type and size only.
  ASSERT_EQ(RegQueryValueExW(key, L"InstallPath", nullptr, &type, nullptr, &bytes), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Windows stores exactly the characters handed over; Wine adds a NUL of its own.
  EXPECT_TRUE(bytes == folder.size() * sizeof(wchar_t) || bytes == (folder.size() + 1) * sizeof(wchar_t)) << bytes;
  // Read back up to the first NUL, whatever the stored type, also from data that have
  // no NUL at all.
  const wchar_t embedded[] = L"C:\\a\0tail";
  // The array has 10 characters of 2 bytes, 20 in all. Taking off 2 leaves out the closing NUL, so
  // the one NUL in the data is that after "C:\a", where reading must stop.
  RegSetValueExW(key, L"Embedded", 0, REG_BINARY, reinterpret_cast<const BYTE*>(embedded), sizeof(embedded) - 2);
  // 6 bytes are the three letters without a NUL, so the end has to come from the stored size.
  RegSetValueExW(key, L"Bare", 0, REG_BINARY, reinterpret_cast<const BYTE*>(L"abc"), 6);
  RegCloseKey(key);
  ASSERT_TRUE(ReadRegistryString(L"Embedded", value));
  EXPECT_EQ(value, L"C:\\a");
  ASSERT_TRUE(ReadRegistryString(L"Bare", value));
  EXPECT_EQ(value, L"abc");
}

TEST_F(RegistryRecord, PreviousInstallAndRecord) {
  EXPECT_EQ(ReadPreviousInstall().folder, L"");
  EXPECT_EQ(ReadPreviousInstall().uninstaller, L"");

  const std::wstring folder = m_Root.path() + L"\\产品 一";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  WriteRegistryString(L"InstallPath", folder);
  // The registry holds just the folder here, so the uninstaller's path is derived from it. The
  // file does not exist yet, which shows that reading does not check for it.
  EXPECT_EQ(ReadPreviousInstall().uninstaller, folder + L"\\uninst.ep");

  // A folder without uninstaller: the folder is recorded, "UnInstallEp" is not.
  RecordInstall(folder, L"");
  std::wstring value;
  EXPECT_FALSE(ReadRegistryString(L"UnInstallEp", value));

  zvtest::WriteBytes(folder + L"\\uninst.ep", "x");
  // The same call as before, but now the file exists, and so the derived path is recorded.
  RecordInstall(folder, L"");
  ASSERT_TRUE(ReadRegistryString(L"UnInstallEp", value));
  EXPECT_EQ(value, folder + L"\\uninst.ep");

  // Another installation that reports no existing uninstaller keeps the old value.
  const std::wstring second = m_Root.path() + L"\\产品 二";
  ASSERT_TRUE(CreateDirectoryW(second.c_str(), nullptr));
  RecordInstall(second, second + L"\\gone.exe");
  EXPECT_EQ(ReadPreviousInstall().folder, second);
  EXPECT_EQ(ReadPreviousInstall().uninstaller, folder + L"\\uninst.ep");
}

TEST_F(RegistryRecord, SkipUninstallOnlyForTheSameFolderThatAllowsIt) {
  const std::wstring folder = m_Root.path() + L"\\产品 A";
  const std::wstring other = m_Root.path() + L"\\产品 B";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  const std::wstring settings = folder + L"\\set.ini";
  struct Case {
    const char* name;
    const wchar_t* isOverride;  // nullptr: no set.ini
    std::wstring chosen, previous;
    bool skip;
  };
  // Skipping needs both conditions, so most rows break just one of them. In the row with another
  // folder, set.ini still says "false", and the folder difference alone decides.
  const std::vector<Case> cases = {
      {"same folder, false", L"false", folder, folder, true},
      {"same folder in other letter case", L"false", folder, L"C:" + folder.substr(2), true},
      {"capital False", L"False", folder, folder, false},
      {"true", L"true", folder, folder, false},
      {"no set.ini", nullptr, folder, folder, false},
      {"another folder", L"false", folder, other, false},
      {"no previous folder", L"false", folder, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one set.ini. Without this the row that wants none would find the value
    // written by the row before.
    DeleteFileW(settings.c_str());
    if (c.isOverride) Utils::WriteIniString(L"Uninstall", L"IsOverride", c.isOverride, settings);
    EXPECT_EQ(SkipUninstall(c.chosen, c.previous), c.skip);
  }
}

TEST(InstallFoldersOnDisk, CreateFolderTree) {
  zvtest::TempDir root(L"zv-tree");
  const std::wstring deep = root.path() + L"\\一 层\\二 层\\三";
  EXPECT_TRUE(CreateFolderTree(deep));
  EXPECT_TRUE(PathIsDirectoryW(deep.c_str()));
  EXPECT_TRUE(CreateFolderTree(deep + L"\\"));  // exists already, trailing backslash

  zvtest::WriteBytes(root.path() + L"\\file", "x");
  // A plain file where a parent folder is needed makes the call fail.
  EXPECT_FALSE(CreateFolderTree(root.path() + L"\\file\\sub"));

  std::wstring tooLong = root.path() + L"\\";
  // Pads to exactly 261 characters, one more than FolderTreeLevels accepts, whatever the length of
  // the temporary folder's path.
  tooLong += std::wstring(261 - tooLong.size(), L'a');
  ASSERT_EQ(tooLong.size(), 261u);
  EXPECT_FALSE(CreateFolderTree(tooLong));
  EXPECT_FALSE(Utils::FileExists(tooLong.substr(0, 250)));
}

TEST(InstallFoldersOnDisk, TempAndDataFolders) {
  const std::wstring temp = TempDir();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.substr(temp.size() - wcslen(kTempFolderName)), kTempFolderName);
  EXPECT_TRUE(PathIsDirectoryW(temp.c_str()));
  RemoveDirectoryW(temp.c_str());  // when nothing else is in it

  const std::wstring saved = Utils::GetEnv(L"APPDATA");
  // Compared as text only; the test needs no drive X:.
  Utils::SetEnv(L"APPDATA", L"X:\\漫游");
  EXPECT_EQ(DataDir(), L"X:\\漫游\\KorvelData\\DIDUDOvevav");
  // A null value removes the variable, which leads to the fallback, the common documents folder.
  SetEnvironmentVariableW(L"APPDATA", nullptr);
  wchar_t documents[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, documents, CSIDL_COMMON_DOCUMENTS, FALSE));
  EXPECT_EQ(DataDir(), std::wstring(documents) + L"\\KorvelData\\DIDUDOvevav");
  Utils::SetEnv(L"APPDATA", saved);
}

TEST(InstallFoldersOnDisk, DefaultAndCustomFolders) {
  // This test does not use the fixture, so it clears the record itself; a recorded folder would
  // count as a default below.
  DeleteRecord();
  bool consoleAdmin = false, tokenAdmin = false;
  const std::wstring def = DefaultInstallDir(L"", L"", consoleAdmin, tokenAdmin);
  // The rights depend on the machine, so they are noted in the test report and checked only for
  // agreement with the functions that determine them.
  RecordProperty("consoleUserAdmin", consoleAdmin);
  RecordProperty("tokenAdmin", tokenAdmin);
  RecordProperty("consoleUser", Utils::WideToUtf8(GetConsoleUserName()));
  EXPECT_EQ(tokenAdmin, IsTokenAdmin());
  EXPECT_EQ(consoleAdmin, IsAdminAccount(GetConsoleUserName()));
  EXPECT_FALSE(IsAdminAccount(L"no such user 用户"));
  // 12 characters are the backslash and the 11 of the product name.
  EXPECT_EQ(def.substr(def.size() - 12), L"\\DIDUDOvevav");

  EXPECT_TRUE(IsDefaultInstallDir(def));
  EXPECT_EQ(CustomInstallDir(def), def);
  EXPECT_EQ(CustomInstallDir(L"D:/Apps"), L"D:\\Apps\\DIDUDOvevav");
  // A product folder inside the default is not the default itself.
  EXPECT_FALSE(IsDefaultInstallDir(def + L"\\DIDUDOvevav"));

  // A previous installation is the default while its uninstaller is there.
  zvtest::TempDir root(L"zv-prev");
  const std::wstring previous = root.path() + L"\\旧 目录";
  ASSERT_TRUE(CreateDirectoryW(previous.c_str(), nullptr));
  zvtest::WriteBytes(previous + L"\\uninst.ep", "x");
  EXPECT_EQ(DefaultInstallDir(previous, previous + L"\\uninst.ep", consoleAdmin, tokenAdmin), previous);
  // CustomInstallDir gets no previous folder as an argument and has to find it in the registry.
  // Once recorded, the folder counts as default and comes back without a product folder appended.
  WriteRegistryString(L"InstallPath", previous);
  EXPECT_EQ(CustomInstallDir(previous), previous);
  DeleteFileW((previous + L"\\uninst.ep").c_str());
  // With the file gone the same arguments lead back to the folder computed at the start without
  // any previous installation.
  EXPECT_EQ(DefaultInstallDir(previous, previous + L"\\uninst.ep", consoleAdmin, tokenAdmin), def);
  DeleteRecord();
}

// Accepts hex digits in either case. The length check also turns down the empty string that a
// missing DeviceID gives.
bool IsHex32(const std::wstring& text) {
  if (text.size() != 32) return false;
  for (wchar_t c : text)
    if (!std::iswxdigit(c)) return false;
  return true;
}

TEST(InstalledAppSettings, SetIniAndSharedIdentityFile) {
  zvtest::TempDir root(L"zv-set");
  const std::wstring product = root.path() + L"\\产品 目录";
  ASSERT_TRUE(CreateDirectoryW(product.c_str(), nullptr));
  const std::wstring saved = Utils::GetEnv(L"APPDATA");
  // The profile functions write new files in the ANSI code page: the data folder's
  // name stays within it so that the pointer survives on any system.
  Utils::SetEnv(L"APPDATA", root.path() + L"\\Roaming data");
  const std::wstring settings = product + L"\\set.ini";
  const std::wstring identity = root.path() + L"\\Roaming data\\KorvelData\\DIDUDOvevav\\DIVizezodEviduvoru.ini";

  // Run twice on the same folder because the DeviceID has to be new each time, not kept from the
  // file that is already there.
  WriteInstalledAppSettings(product);
  const std::wstring first = Utils::ReadIniString(L"Install", L"DeviceID", L"", settings);
  WriteInstalledAppSettings(product);
  const std::wstring second = Utils::ReadIniString(L"Install", L"DeviceID", L"", settings);
  EXPECT_TRUE(IsHex32(first)) << Utils::WideToUtf8(first);
  EXPECT_TRUE(IsHex32(second));
  EXPECT_NE(first, second);
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"AppName", L"", settings), L"VARAruzaz");
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"APPStore", L"", settings),
            Utils::PathFileName(Utils::GetModulePath()));
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"DIVizezodEviduvoruIni", L"", settings), identity);
  const std::wstring stamp = Utils::ReadIniString(L"Init", L"UpdateTime", L"", identity);
  int y, mo, d, h, mi, s;
  EXPECT_EQ(swscanf(stamp.c_str(), L"%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6) << Utils::WideToUtf8(stamp);
  // Formatting the numbers again must give the same text. The scan alone would accept "5" as well
  // as "05", so this is what checks the padding.
  EXPECT_EQ(stamp, FormatUpdateTime(y, mo, d, h, mi, s));

  // A data folder that cannot be made: no pointer, but the rest is written.
  Utils::SetEnv(L"APPDATA", root.path() + L"\\" + std::wstring(250, L'z'));
  const std::wstring other = root.path() + L"\\其它";
  ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
  WriteInstalledAppSettings(other);
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"AppName", L"", other + L"\\set.ini"), L"VARAruzaz");
  // The default "-" coming back shows that the key is absent; an empty default could not be told
  // from an empty value.
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"DIVizezodEviduvoruIni", L"-", other + L"\\set.ini"), L"-");
  Utils::SetEnv(L"APPDATA", saved);
}

}  // namespace

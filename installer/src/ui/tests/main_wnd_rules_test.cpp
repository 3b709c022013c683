#include "ui/main_wnd_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <climits>

#include "toolkit/core/resources.h"
#include "ui/program_texts.h"

namespace {

TEST(MainWindowRules, ServicePagesLiveOnTheDownloadHost) {
  struct Case {
    const wchar_t* downloadUrl;
    const wchar_t* page;
    const wchar_t* address;
  };
  const Case cases[] = {
      {L"http://127.0.0.1:8080/redirect/ver1/pdfeditor/download_silent/1.0/installer/123456", L"terms",
       L"http://127.0.0.1:8080/redirect/ver1/pdfeditor/terms/1.0/installer/123456"},
      {L"https://dl.example.org/x?y=1", L"help", L"http://dl.example.org/redirect/ver1/pdfeditor/help/1.0/installer/123456"},
      {L"http://host.example", L"help", L"http://host.example/redirect/ver1/pdfeditor/help/1.0/installer/123456"},
      // The download's credentials stay with the download, also when the password holds
      // a "/" that ends the authority early.
      {L"https://bob:s3cret@dl.example.org:8443/x", L"terms",
       L"http://dl.example.org:8443/redirect/ver1/pdfeditor/terms/1.0/installer/123456"},
      {L"https://bob@dl.example.org/x", L"help", L"http://dl.example.org/redirect/ver1/pdfeditor/help/1.0/installer/123456"},
      {L"https://bob:s3/cret@dl.example.org/x", L"help",
       L"http://dl.zelvan.example/redirect/ver1/pdfeditor/help/1.0/installer/123456"},
      // No host to take: the built-in one.
      {L"not an address", L"terms", L"http://dl.zelvan.example/redirect/ver1/pdfeditor/terms/1.0/installer/123456"},
      {L"http:///path", L"terms", L"http://dl.zelvan.example/redirect/ver1/pdfeditor/terms/1.0/installer/123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.downloadUrl);
    EXPECT_EQ(ServicePageAddress(c.downloadUrl, c.page), c.address);
  }
}

// A drive letter counts only with a separator after its colon: D:Apps depends on the current
// folder of drive D, and \Apps on the current drive.
TEST(MainWindowRules, OnlyFullFoldersAreInstallFolders) {
  struct Case {
    const wchar_t* folder;
    bool full;
  };
  const Case cases[] = {
      {L"C:\\Program Files\\DIDUDOvevav", true}, {L"d:/Apps/DIDUDOvevav", true},
      {L"\\\\server\\share\\DIDUDOvevav", true},  {L"D:\\", true},
      {L"Apps\\DIDUDOvevav", false},               {L"D:Apps\\DIDUDOvevav", false},
      {L"\\Apps\\DIDUDOvevav", false},             {L"1:\\Apps", false},
      {L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.folder);
    EXPECT_EQ(IsFullFolderPath(c.folder), c.full);
  }
}

TEST(MainWindowRules, PackageNumbers) {
  EXPECT_EQ(DelayFromValue(3000.0), 3000u);
  EXPECT_EQ(DelayFromValue(2.9), 2u);
  EXPECT_EQ(DelayFromValue(0.0), 0u);
  // C++ leaves the conversion of negative, NaN or too large doubles to unsigned undefined, so
  // these inputs need an answer chosen beforehand.
  EXPECT_EQ(DelayFromValue(-5.0), 0u);
  EXPECT_EQ(DelayFromValue(std::nan("")), 0u);
  EXPECT_EQ(DelayFromValue(1e20), UINT_MAX);
  EXPECT_EQ(StartupStyleFromValue(2.0), 2);
  EXPECT_EQ(StartupStyleFromValue(1.7), 1);
  EXPECT_EQ(StartupStyleFromValue(std::nan("")), 0);
  // Too large a style falls back to 0, whereas too large a delay stops at the maximum.
  EXPECT_EQ(StartupStyleFromValue(1e20), 0);
}

TEST(MainWindowRules, InstallFailureTexts) {
  struct Case {
    double value;
    const wchar_t* text;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {0.0, L"安装包安装失败", L"安装包安装失败"},                 // State=Fail
      {1000.0, L"磁盘已满", L"磁盘已满"},                           // Error=
      {2.0, L"", L"安装失败"},                                      // not started or refused
      {3.0, L"安装包安装失败，退出码 0xC0000005", L"安装包安装失败"},  // the code is for the report
      {1000.0, L"", L"安装失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(InstallFailureText(c.value, c.text), c.shown);
  }
  // In another language the program's own texts follow it; the package's stay as written.
  zvui::TextTable& table = zvui::GetTextTable();
  table.Add(kTextPackageFailed, L"The installation package failed to install.");
  table.Add(kTextInstallFailed, L"Installation failed");
  EXPECT_EQ(InstallFailureText(0.0, L"安装包安装失败"), L"The installation package failed to install.");
  EXPECT_EQ(InstallFailureText(3.0, L"安装包安装失败，退出码 5"), L"The installation package failed to install.");
  EXPECT_EQ(InstallFailureText(2.0, L""), L"Installation failed");
  EXPECT_EQ(InstallFailureText(1000.0, L"磁盘已满"), L"磁盘已满");
  table.Clear();
}

}  // namespace

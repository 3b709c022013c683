// The real main window on the test display, in this process: installation events posted
// from worker threads reaching it in order and driving the progress, the pages, the
// dialogs and the finish; records freed whether the window takes them or is gone; the
// window's refusal to close while it installs. Dialogs are answered by a thread timer
// that runs inside their own modal loops.
#include "ui/main_wnd.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "base/profile.h"
#include "base/system.h"
#include "download/downloader.h"
#include "install/locations.h"
#include "install/registry.h"
#include "devserver/devserver.h"
#include "app/install_session.h"
#include "install/status_protocol.h"
#include "../../install/tests/sample_package.h"
#include "own_window_win.h"
#include "ui_environment_win.h"
#include "test_support.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/core/resources.h"
#include "toolkit/win32/toolkit_win.h"
#include "toolkit/win32/window_shadow.h"

namespace {

// The tests below read the Simplified Chinese texts: the language is pinned as
// "-language=1" pins it, whatever the prefix's interface language.
class ChineseTexts : public testing::Environment {
 public:
  void SetUp() override {
    Settings().m_LanguageGiven = true;
    Settings().m_Language = 1;
  }
};
const testing::Environment* const kChineseTexts = testing::AddGlobalTestEnvironment(new ChineseTexts);

// Pumps messages until done() holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (zvui::SkinWindow::TranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= ms; });
}

void ClickAt(HWND wnd, const zvui::Rect& r) {
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageW(wnd, WM_MOUSEMOVE, 0, at);
  PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(wnd, WM_LBUTTONUP, 0, at);
}

// The toolkit window behind a native window (the dialogs are made inside the window).
zvui::SkinWindow* SkinWindowOf(HWND wnd) {
  return static_cast<zvui::SkinWindow*>(GetPropW(wnd, L"zvui.SkinWindow"));
}

// Answers the dialog of a layout class once it shows: records its text and clicks a
// control of it (or closes it from the system when the name is empty).
class DialogAnswer {
 public:
  DialogAnswer(const wchar_t* className, const wchar_t* click) : m_Class(className), m_Click(click) {
    s_Current = this;
    m_Timer = SetTimer(nullptr, 0, 20, &DialogAnswer::Tick);
  }
  ~DialogAnswer() {
    KillTimer(nullptr, m_Timer);
    s_Current = nullptr;
  }
  int shown = 0;
  std::wstring text;
  // Runs while the dialog shows, before it is answered: what the user does meanwhile.
  std::function<void()> onShow;

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogAnswer* self = s_Current;
    if (!self) return;
    HWND dialog = OwnWindow(self->m_Class.c_str());
    if (!dialog || !IsWindowVisible(dialog) || dialog == self->m_Answered) return;
    zvui::SkinWindow* window = SkinWindowOf(dialog);
    if (!window) return;
    self->m_Answered = dialog;
    ++self->shown;
    if (zvui::Control* label = window->FindControl(L"textLbl")) self->text = label->GetText();
    if (self->onShow) self->onShow();
    zvui::Control* target = self->m_Click.empty() ? nullptr : window->FindControl(self->m_Click);
    if (target) ClickAt(dialog, target->GetPos());
    else PostMessageW(dialog, WM_CLOSE, 0, 0);
  }

  static DialogAnswer* s_Current;
  std::wstring m_Class;
  std::wstring m_Click;
  HWND m_Answered = nullptr;
  UINT_PTR m_Timer = 0;
};
DialogAnswer* DialogAnswer::s_Current = nullptr;

// What the window showed after each event it handled.
struct Seen {
  int code;
  double value;
  int page;
  std::wstring text;
  int bar;
};

class TestMainWnd : public CMainWnd {
 public:
  LRESULT OnInstallerEvent(const InstallerEvent& event) override {
    const LRESULT result = CMainWnd::OnInstallerEvent(event);
    auto* bar = static_cast<zvui::ProgressControl*>(FindControl(L"installPrg")->GetInterface(L"Progress"));
    seen.push_back({event.m_Code, event.m_Value, CurrentPage(), FindControl(L"progressLb")->GetText(), bar->GetValue()});
    return result;
  }
  void SelectPageForTest(int page) {
    static_cast<zvui::TabLayout*>(FindControl(L"mainTabLt")->GetInterface(L"TabLayout"))->SelectItem(page, true);
  }
  std::vector<Seen> seen;
  // How many events with this code the window has handled.
  size_t Count(int code) const {
    size_t n = 0;
    for (const Seen& s : seen) n += s.code == code ? 1 : 0;
    return n;
  }
};

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    ClearRecord();
    ASSERT_NE(m_Window.Create(nullptr, kMainWindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
    m_Window.ShowWindow(true);
    PumpFor(50);
  }
  void TearDown() override {
    if (IsWindow(m_Window.GetHWND())) DestroyWindow(m_Window.GetHWND());
    ClearRecord();
  }
  // No earlier installation: the window would otherwise ask about it while it is made.
  static void ClearRecord() { SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey); }

  // Posts the events from a worker thread, as the orchestrator does, and waits until the
  // window has handled them all.
  void PostFromWorker(const std::vector<InstallerEvent>& events) {
    const size_t before = m_Window.seen.size();
    std::thread worker([&] {
      for (const InstallerEvent& e : events) m_Window.PostInstallerEvent(e.m_Code, e.m_Value, e.m_Text.c_str());
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return m_Window.seen.size() >= before + events.size(); }));
  }

  TestMainWnd m_Window;
};

TEST_F(MainWindow, EventsFromAWorkerDriveProgressPagesAndTheFinish) {
  zvtest::TempDir target(L"zv-mainwnd");
  m_Window.SelectPageForTest(2);
  std::vector<InstallerEvent> events = {
      {IST_CODE_INSTPATH, 0.0, target.path()},
      {DL_CODE_START, 1.0, L""},
      {DL_CODE_PROGRESS, 0.1, L""},
      {DL_CODE_PROGRESS, 0.5, L""},
      {DL_CODE_SUCCESS, 0.0, L"LibCurl"},
      {IST_CODE_START, 0.0, L""},
      {IST_CODE_PROGRESS, 0.0, L""},
      {IST_CODE_PROGRESS, 0.0, L""},
      {IST_CODE_PROGRESS, 0.0, L""},
      {IST_CODE_EXEPATH, 0.0, target.file(L"ZelvanPDF.exe")},
      {IST_CODE_STARTUPSTYLE, 2.0, L""},  // only from the finish button
      {IST_CODE_TOPSHOWDETENTION, 0.0, L""},
      {IST_CODE_FINISHCLOSEDETENTION, 0.0, L""},
      {INSTALL_SUCCESS, 0.0, L""},
  };
  PostFromWorker(events);

  const std::vector<Seen>& seen = m_Window.seen;
  ASSERT_EQ(seen.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(seen[i].code, events[i].m_Code) << "event " << i;
  EXPECT_EQ(seen[2].text, L"正在安装中:6%，请稍候...");
  EXPECT_EQ(seen[2].bar, 6);
  EXPECT_EQ(seen[3].text, L"正在安装中:35%，请稍候...");
  EXPECT_EQ(seen[6].text, L"正在安装中:74%，请稍候...");
  EXPECT_EQ(seen[7].bar, 78);
  EXPECT_EQ(seen[8].text, L"正在安装中:83%，请稍候...");
  EXPECT_EQ(seen[12].page, 2);
  EXPECT_EQ(seen[13].page, 3);
  EXPECT_EQ(seen[13].bar, 100);
  EXPECT_EQ(m_Window.Mailbox().InFlight(), 0u);

  // The finish recorded the installation and left the product its settings file.
  std::wstring recorded;
  EXPECT_TRUE(ReadRegistryString(L"InstallPath", recorded));
  EXPECT_EQ(recorded, target.path());
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"AppName", L"", target.file(L"set.ini")), L"VARAruzaz");
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"DeviceID", L"", target.file(L"set.ini")).size(), 32u);

  // The finish page closes like any other page but the progress page.
  PostMessageW(m_Window.GetHWND(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(m_Window.GetHWND()); }));
}

// The pages go forward: entering the progress page lets go of what only the first page
// drew, the progress animation keeps a few frames decoded, the finish page lets those go
// too, and a page shown again (after a failure) has its images decoded again.
TEST_F(MainWindow, ImagesOfPagesLeftBehindAreReleased) {
  zvui::ImageCache& images = m_Window.GetManager().Images();
  const std::wstring logo = L"res\\mainWnd\\logo1.png";  // on the first page only
  auto progressFrames = [&] {
    size_t n = 0;
    for (int i = 0; i < 92; ++i) {
      wchar_t name[64];
      swprintf(name, 64, L"res\\mainWnd\\progressAnimate\\%03d.png", i);
      n += images.IsDecoded(name) ? 1 : 0;
    }
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return images.IsDecoded(logo); }));

  m_Window.SelectPageForTest(2);
  EXPECT_FALSE(images.IsDecoded(logo));
  EXPECT_TRUE(images.IsDecoded(L"res\\mainWnd\\bg3.png"));
  size_t most = 0;
  const DWORD start = GetTickCount();
  PumpUntil([&] {
    most = std::max(most, progressFrames());
    return GetTickCount() - start >= 600;  // some twenty steps of 30 ms
  });
  EXPECT_GE(most, 2u);
  EXPECT_LE(most, 3u);

  m_Window.SelectPageForTest(3);
  EXPECT_EQ(progressFrames(), 0u);
  EXPECT_FALSE(images.IsDecoded(L"res\\mainWnd\\bg3.png"));
  EXPECT_TRUE(images.IsDecoded(L"res\\mainWnd\\bg4.png"));

  m_Window.SelectPageForTest(0);
  EXPECT_TRUE(PumpUntil([&] { return images.IsDecoded(logo); }));
}

TEST_F(MainWindow, RefusesToCloseWhileInstallingAndIgnoresEscape) {
  HWND wnd = m_Window.GetHWND();
  m_Window.SelectPageForTest(2);
  EXPECT_FALSE(m_Window.FindControl(L"titleGrpCtn")->IsVisible());
  PostMessageW(wnd, WM_CLOSE, 0, 0);
  PostMessageW(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 1 | (0x01 << 16));
  PumpFor(200);
  EXPECT_TRUE(IsWindow(wnd));

  m_Window.SelectPageForTest(0);
  EXPECT_TRUE(m_Window.FindControl(L"titleGrpCtn")->IsVisible());
  PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 1 | (0x01 << 16));
  PumpFor(200);
  EXPECT_TRUE(IsWindow(wnd));

  // The title's close button asks first; "no" keeps the window, "yes" closes it.
  {
    DialogAnswer no(L"ExitTipWnd", L"cancelBtn");
    ClickAt(wnd, m_Window.FindControl(L"closebtn")->GetPos());
    EXPECT_TRUE(PumpUntil([&] { return no.shown == 1 && !OwnWindow(L"ExitTipWnd"); }));
    PumpFor(100);
    EXPECT_TRUE(IsWindow(wnd));
  }
  DialogAnswer yes(L"ExitTipWnd", L"okBtn");
  ClickAt(wnd, m_Window.FindControl(L"closebtn")->GetPos());
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(wnd); }));
  EXPECT_EQ(yes.shown, 1);
}

TEST_F(MainWindow, FailuresShowTheirDialogsAndLeaveTheProgressPage) {
  m_Window.SelectPageForTest(2);
  PostFromWorker({{IST_CODE_PROGRESS, 0.0, L""}});
  ASSERT_EQ(m_Window.seen.back().bar, 74);
  {
    // The package failed with a text: that text, the bar reset (it had passed 70), page 0.
    DialogAnswer answer(L"MessageBox2Wnd", L"closebtn");
    PostFromWorker({{IST_CODE_FAIL, 2.0, L"安装包损坏"}});
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(answer.text, L"安装包损坏");
  }
  EXPECT_EQ(m_Window.seen.back().page, 0);
  EXPECT_EQ(m_Window.seen.back().bar, 0);
  EXPECT_EQ(m_Window.seen.back().text, L"正在安装中:0%，请稍候...");
  {
    DialogAnswer answer(L"MessageBox2Wnd", L"closebtn");
    m_Window.SelectPageForTest(2);
    PostFromWorker({{IST_CODE_FAIL, 0.0, L""}});
    EXPECT_EQ(answer.text, L"安装失败");
  }
  {
    // The earlier installation's uninstaller failed: back to the page the install began on.
    DialogAnswer answer(L"MessageBox1Wnd", L"okBtn");
    m_Window.SelectPageForTest(2);
    PostFromWorker({{UNIST_CODE_ERROR, 0.0, L"安装包卸载失败"}});
    EXPECT_EQ(answer.text, L"安装程序检测到ZelvanPDF编辑器\r\n正在运行，请退出程序后再安装");
  }
  EXPECT_EQ(m_Window.seen.back().page, 0);
  {
    // A failed download offers a new attempt; closing the tip from the system declines it.
    DialogAnswer answer(L"NetworkTipWnd", L"");
    m_Window.SelectPageForTest(2);
    PostFromWorker({{DL_CODE_FAIL, -998.0, L"LibCurl"}});
    EXPECT_EQ(answer.shown, 1);
  }
  EXPECT_EQ(m_Window.seen.back().page, 0);
  EXPECT_TRUE(IsWindow(m_Window.GetHWND()));  // no earlier installation: the window stays
  {
    DialogAnswer answer(L"MessageBox1Wnd", L"okBtn");
    PostFromWorker({{IST_CODE_MESSAGE, 0.0, L"请先关闭浏览器"}});
    EXPECT_EQ(answer.text, L"请先关闭浏览器");
  }
  EXPECT_EQ(m_Window.Mailbox().InFlight(), 0u);
}

TEST_F(MainWindow, RecordsAreFreedWhenTheWindowIsGone) {
  HWND wnd = m_Window.GetHWND();
  // A message that is not one of the window's records is ignored.
  InstallerEvent stranger{INSTALL_SUCCESS, 0.0, L""};
  PostMessageW(wnd, kInstallerEventMessage, 0, reinterpret_cast<LPARAM>(&stranger));
  PostMessageW(wnd, kInstallerEventMessage, 0, 0);
  PumpFor(100);
  EXPECT_TRUE(m_Window.seen.empty());
  EXPECT_EQ(m_Window.CurrentPage(), 0);

  // Posted but never handled: the system drops the messages with the window, the
  // records stay with the window object, which frees them when it goes.
  std::thread early([&] {
    for (int i = 0; i < 10; ++i) m_Window.PostInstallerEvent(DL_CODE_PROGRESS, 0.1 * i, L"");
  });
  early.join();
  DestroyWindow(wnd);
  PumpFor(50);
  EXPECT_EQ(m_Window.Mailbox().InFlight(), 10u);
  EXPECT_TRUE(m_Window.seen.empty());

  // After the window is gone a worker's post fails and the record is freed at once.
  std::thread late([&] {
    for (int i = 0; i < 100; ++i) m_Window.PostInstallerEvent(IST_CODE_PROGRESS, 0.5, L"late");
  });
  late.join();
  EXPECT_EQ(m_Window.Mailbox().InFlight(), 10u);
}

TEST_F(MainWindow, TermsCheckBoxGuardsTheInstall) {
  HWND wnd = m_Window.GetHWND();
  auto* treaty = static_cast<zvui::CheckBox*>(m_Window.FindControl(L"treatyCb")->GetInterface(L"CheckBox"));
  auto* link = static_cast<zvui::CheckBox*>(m_Window.FindControl(L"treatyBtn")->GetInterface(L"CheckBox"));
  zvui::Control* custom = m_Window.FindControl(L"customeBtn");
  zvui::Control* tip = m_Window.FindControl(L"tipLbl");
  ASSERT_TRUE(treaty->IsSelected());
  ClickAt(wnd, treaty->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return !treaty->IsSelected(); }));
  EXPECT_FALSE(link->IsSelected());
  EXPECT_FALSE(custom->IsEnabled());

  // Installing without the terms only shows the hint.
  ClickAt(wnd, m_Window.FindControl(L"defaultInstallBtn")->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return tip->IsVisible(); }));
  PumpFor(100);
  EXPECT_EQ(m_Window.CurrentPage(), 0);

  ClickAt(wnd, treaty->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return treaty->IsSelected(); }));
  EXPECT_TRUE(link->IsSelected());
  EXPECT_TRUE(custom->IsEnabled());
  EXPECT_FALSE(tip->IsVisible());

  // The custom page and back: the back link shows only there.
  ClickAt(wnd, custom->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return m_Window.CurrentPage() == 1; }));
  zvui::Control* back = m_Window.FindControl(L"backBtn");
  EXPECT_TRUE(back->IsVisibleInTree());
  ClickAt(wnd, back->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return m_Window.CurrentPage() == 0; }));
  EXPECT_FALSE(back->IsVisibleInTree());
}

// The language selector with a skin whose archive has a language file: the window starts
// in the "-language" of the settings; a click opens the list and a click on "English"
// loads the English texts, and the package would get its tag.
class LanguageSelector : public MainWindow {
 protected:
  void SetUp() override {
    m_Saved = Settings();
    m_SavedArchive = zvui::GetSharedArchive();
    auto archive = std::make_shared<zvui::ResourceArchive>();
    ASSERT_TRUE(archive->OpenFile(ZV_LANGUAGE_FIXTURE));
    zvui::SetSharedArchive(archive);
    zvui::GetTextTable().Clear();
    Settings().m_Language = 1;
    MainWindow::SetUp();
  }
  void TearDown() override {
    MainWindow::TearDown();
    Settings() = m_Saved;
    zvui::SetSharedArchive(m_SavedArchive);
    zvui::GetTextTable().Clear();
  }

  InstallerSettings m_Saved{InstallerSettings::Sources{}};
  std::shared_ptr<const zvui::ResourceArchive> m_SavedArchive;
};

TEST_F(LanguageSelector, PickingEnglishWithTheMouseLoadsItsTexts) {
  HWND wnd = m_Window.GetHWND();
  auto* combo = static_cast<zvui::ComboControl*>(m_Window.FindControl(L"languageCombo")->GetInterface(L"Combo"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetText(), L"简体中文");
  EXPECT_EQ(m_Window.LanguageTag(), L"zh-CN");
  const std::wstring chinese = zvui::GetTextTable().Get(104);
  EXPECT_FALSE(chinese.empty());
  EXPECT_NE(chinese, L"Not enough free disk space");

  ClickAt(wnd, combo->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return combo->IsDropped(); }));
  const zvui::Rect list = combo->DropRect();
  EXPECT_EQ(list.bottom, combo->GetPos().top);  // no room below: it opens upwards
  // The list covers the page, and a click on its first item is the list's.
  ClickAt(wnd, combo->ItemRect(0));
  ASSERT_TRUE(PumpUntil([&] { return !combo->IsDropped(); }));
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(combo->GetText(), L"English");
  EXPECT_EQ(zvui::GetTextTable().Get(104), L"Not enough free disk space");
  EXPECT_EQ(zvui::GetTextTable().Get(309), L"Back");
  EXPECT_EQ(m_Window.LanguageTag(), L"en-US");
  EXPECT_EQ(m_Window.CurrentPage(), 0);
  // The back link is fitted to "Back" (its chevron and text padding included), not made
  // flexible and stretched over the title bar.
  const int backWidth = m_Window.FindControl(L"backBtn")->GetFixedWidth();
  EXPECT_GT(backWidth, 20);
  EXPECT_LT(backWidth, 80);

  // A click beside an open list closes it and changes nothing else.
  ClickAt(wnd, combo->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return combo->IsDropped(); }));
  auto* treaty = static_cast<zvui::CheckBox*>(m_Window.FindControl(L"treatyCb")->GetInterface(L"CheckBox"));
  ClickAt(wnd, treaty->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return !combo->IsDropped(); }));
  PumpFor(50);
  EXPECT_TRUE(treaty->IsSelected());
  EXPECT_EQ(m_Window.LanguageTag(), L"en-US");
}

// The whole installation of the sample package from a server on loopback.
class LoopbackJob : public MainWindow {
 protected:
  void SetUp() override {
    m_Saved = Settings();
    ASSERT_TRUE(m_Server.AddPackageFile(zvtest::SampleProgram(L"zv-package.exe"), "zv-package.exe"));
    ASSERT_TRUE(m_Server.Start());
    Settings().m_DownloadUrl = Utils::Utf8ToWide(m_Server.RedirectUrl());
    Settings().m_DownloadType = 1;
    Settings().m_InstCmd.clear();
    Settings().m_IsCheckNet = CheckNetwork();
    MainWindow::SetUp();
  }
  virtual bool CheckNetwork() const { return false; }
  void TearDown() override {
    MainWindow::TearDown();
    Settings() = m_Saved;
  }

  InstallerSettings m_Saved{InstallerSettings::Sources{}};
  devserver::Server m_Server;
  zvtest::TempDir m_Root{L"zv-mainjob"};
};

// A download that fails for good offers a new attempt. For a job begun on the custom page
// the attempt takes the folder as it is when the user retries.
TEST_F(LoopbackJob, RetryOnTheCustomPageTakesTheFolderAsItIsNow) {
  devserver::Faults broken;
  broken.status = 500;
  m_Server.SetFaults("zv-package.exe", broken);
  const std::wstring first = m_Root.path() + L"\\First";
  const std::wstring second = m_Root.path() + L"\\Second";
  HWND wnd = m_Window.GetHWND();
  ClickAt(wnd, m_Window.FindControl(L"customeBtn")->GetPos());
  ASSERT_TRUE(PumpUntil([&] { return m_Window.CurrentPage() == 1; }));
  zvui::Control* edit = m_Window.FindControl(L"installDirEdit");
  edit->SetText(first);

  DialogAnswer retry(L"NetworkTipWnd", L"okBtn");
  retry.onShow = [&] {
    EXPECT_EQ(m_Window.CurrentPage(), 2);
    edit->SetText(second);
    m_Server.SetFaults("zv-package.exe", devserver::Faults{});
  };
  ClickAt(wnd, m_Window.FindControl(L"customeInstallBtn")->GetPos());
  const auto ended = [&] {
    return m_Window.Count(INSTALL_SUCCESS) + m_Window.Count(IST_CODE_FAIL) > 0 || m_Window.Count(DL_CODE_FAIL) > 1;
  };
  ASSERT_TRUE(PumpUntil(ended, 60000));
  EXPECT_EQ(retry.shown, 1);
  EXPECT_EQ(m_Window.Count(DL_CODE_FAIL), 1u);
  EXPECT_EQ(m_Window.Count(INSTALL_SUCCESS), 1u);
  EXPECT_EQ(m_Window.CurrentPage(), 3);
  // The custom-folder rule puts the product's own folder below the one typed.
  EXPECT_TRUE(Utils::FileExists(CustomInstallDir(second) + L"\\ZelvanPDF.exe"));
  EXPECT_FALSE(Utils::FileExists(CustomInstallDir(first) + L"\\ZelvanPDF.exe"));
  std::wstring recorded;
  EXPECT_TRUE(ReadRegistryString(L"InstallPath", recorded));
  EXPECT_EQ(recorded, CustomInstallDir(second));
}

// A package writing CR LF: the registry record, set.ini and "立即体验" take its values
// without the CR, and the product starts.
TEST_F(LoopbackJob, CrLfOutputRecordsTheFolderAndStartsTheProduct) {
  const std::wstring folder = m_Root.path() + L"\\CrLf Folder";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  zvtest::WriteBytes(folder + L"\\package-script.txt", "crlf\nrun\n");
  EXPECT_TRUE(m_Window.StartInstall(folder, true, true));
  ASSERT_TRUE(PumpUntil([&] { return m_Window.Count(INSTALL_SUCCESS) + m_Window.Count(IST_CODE_FAIL) > 0; }, 60000));
  ASSERT_TRUE(PumpUntil([&] { return m_Window.CurrentPage() == 3; }));
  std::wstring recorded;
  EXPECT_TRUE(ReadRegistryString(L"InstallPath", recorded));
  EXPECT_EQ(recorded, folder);
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"AppName", L"", folder + L"\\set.ini"), L"VARAruzaz");

  ClickAt(m_Window.GetHWND(), m_Window.FindControl(L"openProduceBtn")->GetPos());
  uint32_t product = 0;
  EXPECT_TRUE(PumpUntil([&] { return (product = InstallSession::FindProcessByName(L"ZelvanPDF.exe")) != 0; }, 10000))
      << "立即体验 started nothing";
  if (HANDLE process = product ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, product) : nullptr) {
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

// A window with the language list in the quick-install page's lower corner, as the
// layout will have it (the shipped one has none yet).
class SelectorMainWnd : public TestMainWnd {
 public:
  void InitWindow() override {
    auto combo = std::make_unique<zvui::ComboControl>();
    combo->SetName(L"languageCombo");
    for (const wchar_t* item : {L"English", L"简体中文", L"繁體中文"}) combo->AddItem(item);
    combo->SetFixedWidth(90);
    combo->SetFixedHeight(20);
    auto* tabs = static_cast<zvui::TabLayout*>(FindControl(L"mainTabLt")->GetInterface(L"TabLayout"));
    static_cast<zvui::Container*>(tabs->GetItemAt(0)->GetInterface(L"Container"))->Add(std::move(combo));
    TestMainWnd::InitWindow();
  }
};

// The language list: the window starts in the language of -language=, a choice in the
// list changes every text at once, and the package gets the chosen language, which the
// sample package writes into the product's config.ini.
TEST_F(LoopbackJob, TheChosenLanguageShowsAndReachesThePackage) {
  Settings().m_LanguageGiven = true;
  Settings().m_Language = 0;
  SelectorMainWnd window;
  ASSERT_NE(window.Create(nullptr, kMainWindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
  PumpFor(50);
  auto* combo = static_cast<zvui::ComboControl*>(window.FindControl(L"languageCombo")->GetInterface(L"Combo"));
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(window.FindControl(L"treatyCb")->GetText(), L"I agree to the ");
  EXPECT_EQ(window.FindControl(L"treatyBtn")->GetText(), L"License Agreement");
  EXPECT_EQ(window.FindControl(L"minbtn")->GetAccName(), L"Minimize");
  EXPECT_EQ(window.LanguageTag(), L"en-US");
  const int englishWidth = window.FindControl(L"treatyCb")->GetFixedWidth();
  EXPECT_GT(englishWidth, 62);  // grown for the longer text

  combo->SelectItem(2, true);
  PumpFor(50);
  EXPECT_EQ(window.FindControl(L"treatyCb")->GetText(), L"已同意");
  EXPECT_EQ(window.FindControl(L"treatyBtn")->GetText(), L"《使用者授權合約》");
  EXPECT_EQ(window.FindControl(L"minbtn")->GetAccName(), L"最小化");
  EXPECT_EQ(window.FindControl(L"treatyCb")->GetFixedWidth(), 62);  // the layout's width again
  EXPECT_EQ(window.LanguageTag(), L"zh-TW");

  const std::wstring folder = m_Root.path() + L"\\Language Folder";
  ASSERT_TRUE(window.StartInstall(folder, true, true));
  ASSERT_TRUE(PumpUntil([&] { return window.Count(INSTALL_SUCCESS) + window.Count(IST_CODE_FAIL) > 0; }, 60000));
  EXPECT_EQ(window.Count(INSTALL_SUCCESS), 1u);
  EXPECT_EQ(Utils::ReadIniString(L"Install", L"Language", L"", folder + L"\\config.ini"), L"zh-TW");
  DestroyWindow(window.GetHWND());
  PumpFor(30);
}

// A user who clicks again while the request is checked or queued gets one job: the
// installation runs once.
class RepeatedRequests : public LoopbackJob, public testing::WithParamInterface<bool> {
 protected:
  bool CheckNetwork() const override { return GetParam(); }
};

TEST_P(RepeatedRequests, RunOneJob) {
  // ASCII: the download goes through ANSI paths, and this prefix need not have a Chinese code page.
  const std::wstring folder = m_Root.path() + L"\\Install Folder";
  DialogAnswer failed(L"NetworkTipWnd", L"");  // a failed download must not hang the test
  EXPECT_TRUE(m_Window.StartInstall(folder, true, true));
  EXPECT_TRUE(m_Window.StartInstall(folder, true, true));
  const auto ended = [&] {
    return m_Window.Count(INSTALL_SUCCESS) + m_Window.Count(IST_CODE_FAIL) + m_Window.Count(DL_CODE_FAIL) > 0;
  };
  ASSERT_TRUE(PumpUntil(ended, 60000));
  PumpFor(500);  // a second job, if one had started, would show by now
  for (const Seen& s : m_Window.seen) {
    if (s.code == DL_CODE_FAIL || s.code == IST_CODE_FAIL) ADD_FAILURE() << "the job failed: event " << s.code << " " << s.value;
  }
  EXPECT_EQ(m_Window.Count(INSTALL_SUCCESS), 1u);
  EXPECT_EQ(m_Window.Count(DL_CODE_START), 1u);
  EXPECT_EQ(m_Window.Count(IST_CODE_START), 1u);
  EXPECT_EQ(m_Server.CountRequests("GET", "/pkg/"), 1u);
  EXPECT_EQ(m_Window.CurrentPage(), 3);
  EXPECT_TRUE(Utils::FileExists(folder + L"\\ZelvanPDF.exe"));
  EXPECT_FALSE(Utils::FileExists(folder + L"\\__Package_VARAruzaz.exe"));
  std::wstring recorded;
  EXPECT_TRUE(ReadRegistryString(L"InstallPath", recorded));
  EXPECT_EQ(recorded, folder);
}

INSTANTIATE_TEST_SUITE_P(NetworkCheck, RepeatedRequests, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Checked" : "Unchecked";
                         });

// An earlier installation is asked about while the window is made: installing over it
// runs the job into its folder, and closing the question ends the installer untouched.
class PreviousInstallation : public testing::Test {
 protected:
  void SetUp() override {
    m_Saved = Settings();
    ASSERT_TRUE(m_Server.AddPackageFile(zvtest::SampleProgram(L"zv-package.exe"), "zv-package.exe"));
    ASSERT_TRUE(m_Server.Start());
    Settings().m_DownloadUrl = Utils::Utf8ToWide(m_Server.RedirectUrl());
    Settings().m_DownloadType = 1;
    Settings().m_InstCmd.clear();
    Settings().m_IsCheckNet = false;
    SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    ASSERT_TRUE(CreateDirectoryW(m_Folder.c_str(), nullptr));
    ASSERT_TRUE(WriteRegistryString(L"InstallPath", m_Folder));
  }
  void TearDown() override {
    if (IsWindow(m_Window.GetHWND())) DestroyWindow(m_Window.GetHWND());
    SHDeleteKeyW(HKEY_CURRENT_USER, kRegistryKey);
    Settings() = m_Saved;
  }

  InstallerSettings m_Saved{InstallerSettings::Sources{}};
  devserver::Server m_Server;
  zvtest::TempDir m_Root{L"zv-mainprev"};
  const std::wstring m_Folder = m_Root.path() + L"\\Earlier";
  TestMainWnd m_Window;
};

TEST_F(PreviousInstallation, InstallingOverItRunsTheJobInItsFolder) {
  DialogAnswer over(L"InstalledPathTipWnd", L"okBtn");
  ASSERT_NE(m_Window.Create(nullptr, kMainWindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
  EXPECT_EQ(over.shown, 1);
  const auto ended = [&] { return m_Window.Count(INSTALL_SUCCESS) + m_Window.Count(IST_CODE_FAIL) + m_Window.Count(DL_CODE_FAIL) > 0; };
  ASSERT_TRUE(PumpUntil(ended, 60000));
  EXPECT_EQ(m_Window.Count(INSTALL_SUCCESS), 1u);
  EXPECT_EQ(m_Window.CurrentPage(), 3);
  EXPECT_TRUE(Utils::FileExists(m_Folder + L"\\ZelvanPDF.exe"));
  EXPECT_TRUE(IsWindow(m_Window.GetHWND()));
}

TEST_F(PreviousInstallation, ClosingTheQuestionEndsTheInstaller) {
  DialogAnswer closed(L"InstalledPathTipWnd", L"closebtn");
  ASSERT_NE(m_Window.Create(nullptr, kMainWindowCaption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
  EXPECT_EQ(closed.shown, 1);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(m_Window.GetHWND()); }));
  EXPECT_EQ(m_Server.CountRequests("", "/"), 0u);
  EXPECT_TRUE(m_Window.seen.empty());
}

}  // namespace

// CMainWnd: the installer's main window and the controller of what the user sees. Four
// pages of "MainWnd.xml" (0 quick install, 1 custom install, 2 progress, 3 finished);
// each install request is checked here (running uninstaller copy, folder, free space,
// optionally the network) and handed to the one install orchestrator, whose events come
// back as InstallerEvent records in message 2024 and drive the progress, the pages, the
// dialogs, the reports and the end of the installation.
//
// Threads: everything runs on the UI thread except PostInstallerEvent (the orchestrator's
// workers) and the network check's worker; both reach the window only by posting.
// Destruction (after the window is gone) destroys the job (InstallSession, which owns the
// orchestrator) first, which waits for its workers, then the network-check worker;
// records still in flight go last. What the job does besides showing itself lives in
// InstallSession, which the unattended run drives too.
// Windows build only.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ui/installer_event.h"
#include "ui/skin_frame.h"

class InstallSession;
namespace Utils {
class Thread;
}
namespace zvui {
class CheckBox;
class ComboControl;
class EditControl;
class ProgressControl;
class TabLayout;
class CSequenceButtonUI;
class CSequenceLabelUI;
}  // namespace zvui

// lParam: an InstallerEvent in flight; wParam 0.
constexpr UINT kInstallerEventMessage = WM_USER + 1000;  // 2024
// Another process may send it when the downloader starts; it carries no data.
constexpr UINT kDownloaderStartMessage = WM_USER + 200;  // 1224
// wParam: the network probe's result; lParam: the number of the request it belongs to.
constexpr UINT kNetworkCheckMessage = WM_USER + 1001;
// Timers on the root control after a successful installation.
constexpr unsigned kTopShowTimerId = 10;
constexpr unsigned kAutoCloseTimerId = 11;

// The main window's layout in the skin.
constexpr wchar_t kMainWindowLayout[] = L"MainWnd.xml";
constexpr const wchar_t* kMainWindowCaption = L"ZelvanPDF编辑器";

class CMainWnd : public CSkinFrame {
 public:
  CMainWnd();

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  ~CMainWnd() override;
  void InitWindow() override;
  void OnScaleChanged() override;
  void OnClick(zvui::NotifyMsg& msg) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  virtual LRESULT OnTimerHook(WPARAM wParam, LPARAM lParam) { return 0; }
  virtual LRESULT OnInstallerEvent(const InstallerEvent& event);
  void Notify(zvui::NotifyMsg& msg) override;
  zvui::Control* CreateControl(const std::wstring& elementName) override;

  // Any thread: copies the event into a record and posts it to the window; the record
  // is freed here when the window is gone.
  void PostInstallerEvent(int code, double value, const wchar_t* text);
  bool StartInstall(const std::wstring& folder, bool desktop, bool quickLaunch);
  void BeginInstall(bool accepted);
  void FinishInstall();
  void LaunchProduct();
  void ApplyLanguage(int index);
  void FitWidthToText(const wchar_t* name);
  // The width a control's text needs (its text padding included); -1 without the control.
  int TextWidth(const wchar_t* name);
  // The control's width as the layout gives it.
  int LayoutWidth(zvui::Control* control);
  // At least the layout's width, wider when the text needs it.
  void GrowWidthToText(const wchar_t* name);
  // The same for the fixed-width row that holds the label beside other items.
  void GrowRowToText(const wchar_t* name);
  // The labels of the language's texts (the product's name among them) fitted to them,
  // after a language was applied or the scale changed.
  void FitLanguageLabels();
  std::wstring LanguageTag() const;
  static uint32_t FindProcessByName(const std::wstring& exeName);

  // The page "mainTabLt" shows (-1 when none).
  int CurrentPage() const;
  const InstallerEventMailbox& Mailbox() const { return m_Mailbox; }

 private:
  void ApplyPageLook();
  void SelectPage(int page);
  void ShowProgress(int percent);
  void RetryAfterDownloadFailure();
  std::wstring DefaultFolder();
  std::wstring CustomFolder() const;
  int ShowDialog(const wchar_t* layout, const wchar_t* text, const wchar_t* caption);
  int ShowDialog(const wchar_t* layout, const std::wstring& text, const std::wstring& caption);
  void OpenAddress(const std::wstring& address, int show, const wchar_t* folder = nullptr);
  std::map<std::wstring, std::wstring> Extras() const;

  // Declared first so that it goes last: it frees records nobody took.
  InstallerEventMailbox m_Mailbox;
  // Where workers post; cleared when the window is destroyed.
  std::atomic<HWND> m_EventTarget{nullptr};

  zvui::Control* winCtn = nullptr;
  zvui::TabLayout* titleTabLt = nullptr;
  zvui::TabLayout* mainTabLt = nullptr;
  zvui::Control* backBtn = nullptr;
  zvui::Control* titleGrpCtn = nullptr;
  zvui::Control* defaultInstallBtn = nullptr;
  zvui::Control* tipLbl = nullptr;
  zvui::CheckBox* treatyCb = nullptr;
  zvui::CheckBox* treatyBtn = nullptr;
  zvui::Control* customeBtn = nullptr;
  zvui::Control* installDirEdit = nullptr;
  zvui::Control* chDirBtn = nullptr;
  zvui::CheckBox* createDSCb = nullptr;
  zvui::CheckBox* createQSCb = nullptr;
  zvui::Control* customeInstallBtn = nullptr;
  zvui::CSequenceLabelUI* progressAnLb = nullptr;
  zvui::Control* progressLb = nullptr;
  zvui::ProgressControl* installPrg = nullptr;
  zvui::CSequenceLabelUI* finishedLbl = nullptr;
  zvui::Control* openProduceBtn = nullptr;
  // Optional: the shipped layout has the language selector, none of the others.
  zvui::ComboControl* languageCombo = nullptr;
  zvui::Control* softNameLbl = nullptr;
  zvui::Control* installLogo = nullptr;

  std::unique_ptr<InstallSession> m_Session;
  std::unique_ptr<Utils::Thread> m_NetCheckThread;
  int m_StartPage = 0;
  std::map<const zvui::Control*, int> m_LayoutWidths;  // widths before a language widened them
  bool m_HasPrevInstall = false;
  double m_InstallFraction = 0.0;

  // A request whose network check has not answered yet has this number; the answer of
  // an earlier request (the user clicked again meanwhile) is not acted upon.
  uint32_t m_NetCheckSerial = 0;
  bool m_ApplyingPage = false;
};

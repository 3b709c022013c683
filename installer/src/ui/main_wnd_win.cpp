#include "ui/main_wnd.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>

#include "app/install_session.h"
#include "app/language.h"
#include "app/settings.h"
#include "base/log.h"
#include "base/probes.h"
#include "base/system.h"
#include "base/user_shell.h"
#include "base/thread.h"
#include "install/locations.h"
#include "install/status_protocol.h"
#include "report/report.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/core/resources.h"
#include "toolkit/win32/toolkit_win.h"
#include "ui/main_wnd_rules.h"
#include "ui/message_box.h"
#include "ui/page_look.h"
#include "ui/program_texts.h"
#include "ui/progress.h"
#include "ui/sequence_controls.h"

namespace {

constexpr int kIconResourceId = 145;
constexpr const wchar_t* kFinishedBarImage = L"res\\mainWnd\\installPrg3.png";
constexpr unsigned kLaunchPumpMs = 100;

// The cast is unchecked, so T and interfaceName have to name the same control type. A control the
// layout lacks gives null.
template <class T>
T* Find(const CMainWnd& window, const wchar_t* name, const wchar_t* interfaceName) {
  zvui::Control* control = window.FindControl(name);
  return control ? static_cast<T*>(control->GetInterface(interfaceName)) : nullptr;
}

// A missing box counts as unchecked, so a layout without the terms box can never start the quick
// install.
bool IsChecked(const zvui::CheckBox* box) { return box && box->IsSelected(); }

// COM for the calls of this thread that need it (the folder picker); balanced on leave.
class ScopedCom {
 public:
  ScopedCom() : m_Result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ScopedCom() {
    // S_FALSE, returned when COM is already initialised on this thread, is also a success and
    // needs its own CoUninitialize. A failed call, such as one asking for a different threading
    // model, must not be balanced.
    if (SUCCEEDED(m_Result)) CoUninitialize();
  }

 private:
  HRESULT m_Result;
};

}  // namespace

CMainWnd::CMainWnd() : CSkinFrame(MakeFrameParams(kMainWindowLayout)) {}

CMainWnd::~CMainWnd() {
  // The orchestrator's workers post through this object until they have ended.
  m_Session.reset();
  // The worker holds a raw pointer to this window and reads m_EventTarget through it, so it has to
  // end while the members still exist.
  m_NetCheckThread.reset();
}

zvui::Control* CMainWnd::CreateControl(const std::wstring& elementName) {
  return zvui::CreateSequenceControl(elementName);
}

int CMainWnd::CurrentPage() const { return mainTabLt ? mainTabLt->GetCurSel() : -1; }

void CMainWnd::InitWindow() {
  CSkinFrame::InitWindow();
  HWND wnd = GetHWND();
  m_EventTarget = wnd;
  const DWORD style = static_cast<DWORD>(GetWindowLongW(wnd, GWL_STYLE));
  SetWindowLongW(wnd, GWL_STYLE, static_cast<LONG>((style & kFrameStyleMask) | kFrameClipStyles));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(wnd, GWL_EXSTYLE));
  SetWindowLongW(wnd, GWL_EXSTYLE, static_cast<LONG>(exStyle & ~static_cast<DWORD>(WS_EX_TOPMOST)));
  HINSTANCE instance = zvui::GetInstance();
  const auto icon = [instance](int metricX, int metricY) {
    return LoadImageW(instance, MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON, GetSystemMetrics(metricX),
                      GetSystemMetrics(metricY), LR_DEFAULTCOLOR);
  };
  if (HANDLE big = icon(SM_CXICON, SM_CYICON)) ::SendMessageW(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (HANDLE small = icon(SM_CXSMICON, SM_CYSMICON))
    ::SendMessageW(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));

  winCtn = FindControl(L"winCtn");
  titleTabLt = Find<zvui::TabLayout>(*this, L"titleTabLt", L"TabLayout");
  mainTabLt = Find<zvui::TabLayout>(*this, L"mainTabLt", L"TabLayout");
  backBtn = FindControl(L"backBtn");
  titleGrpCtn = FindControl(L"titleGrpCtn");
  defaultInstallBtn = FindControl(L"defaultInstallBtn");
  tipLbl = FindControl(L"tipLbl");
  treatyCb = Find<zvui::CheckBox>(*this, L"treatyCb", L"CheckBox");
  treatyBtn = Find<zvui::CheckBox>(*this, L"treatyBtn", L"CheckBox");
  customeBtn = FindControl(L"customeBtn");
  installDirEdit = FindControl(L"installDirEdit");
  chDirBtn = FindControl(L"chDirBtn");
  createDSCb = Find<zvui::CheckBox>(*this, L"createDSCb", L"CheckBox");
  createQSCb = Find<zvui::CheckBox>(*this, L"createQSCb", L"CheckBox");
  customeInstallBtn = FindControl(L"customeInstallBtn");
  progressAnLb = Find<zvui::CSequenceLabelUI>(*this, L"progressAnLb", L"SequenceLabel");
  progressLb = FindControl(L"progressLb");
  installPrg = Find<zvui::ProgressControl>(*this, L"installPrg", L"Progress");
  finishedLbl = Find<zvui::CSequenceLabelUI>(*this, L"finishedLbl", L"SequenceLabel");
  openProduceBtn = FindControl(L"openProduceBtn");
  languageCombo = Find<zvui::ComboControl>(*this, L"languageCombo", L"Combo");
  softNameLbl = FindControl(L"softNameLbl");
  installLogo = FindControl(L"installLogo");

  m_Session = std::make_unique<InstallSession>(
      [this](int code, double value, const wchar_t* text) { PostInstallerEvent(code, value, text); });
  m_Session->ReadPreviousInstall();
  m_HasPrevInstall = m_Session->HasPreviousInstall();
  const std::wstring previous = m_Session->PreviousInstallDir();

  // The language applies with or without a selector: a skin with a language file but
  // no list still speaks the user's language.
  const int language = InitialLanguageIndex(Settings().m_LanguageGiven, Settings().m_Language,
                                            m_HasPrevInstall ? InstalledLanguageTag(previous) : std::wstring(),
                                            UserUiLanguage());
  if (languageCombo) languageCombo->SelectItem(language, false);
  ApplyLanguage(language);
  if (installDirEdit) installDirEdit->SetText(DefaultFolder());
  CenterWindow();

  if (!m_HasPrevInstall) return;
  switch (ShowDialog(L"InstalledPathTipWnd.xml", nullptr, nullptr)) {
    case kDialogResultOk:
      StartInstall(previous, true, true);
      break;
    case kDialogResultCancel:
      OpenAddress(previous + L"\\", SW_SHOWNORMAL, previous.c_str());
      Close(1);
      break;
    default:
      Close(1);
      break;
  }
}

std::wstring CMainWnd::DefaultFolder() { return m_Session->DefaultFolder(); }

std::map<std::wstring, std::wstring> CMainWnd::Extras() const {
  // Until InitWindow has created the session, reports carry the default label.
  return m_Session ? m_Session->Extras() : DefaultReportExtras();
}

std::wstring CMainWnd::CustomFolder() const {
  return CustomInstallDir(installDirEdit ? installDirEdit->GetText() : std::wstring());
}

int CMainWnd::ShowDialog(const wchar_t* layout, const wchar_t* text, const wchar_t* caption) {
  return ShowMessageBox(GetHWND(), MakeFrameParams(layout), text, caption);
}

int CMainWnd::ShowDialog(const wchar_t* layout, const std::wstring& text, const std::wstring& caption) {
  return ShowDialog(layout, text.c_str(), caption.c_str());
}

void CMainWnd::OpenAddress(const std::wstring& address, int show, const wchar_t* folder) {
  // With the user's rights: the installer's own would reach the browser or the folder window.
  Utils::StartAsUser({address, L"", folder ? folder : L"", show});
}

void CMainWnd::OnClick(zvui::NotifyMsg& msg) {
  zvui::Control* sender = msg.sender;
  if (!sender) return CSkinFrame::OnClick(msg);
  if (sender == defaultInstallBtn) {
    ReportClick(Extras(), L"立即安装");
    if (IsChecked(treatyCb)) StartInstall(DefaultFolder(), true, true);
    else if (tipLbl) tipLbl->SetVisible(true);
  } else if (sender == customeBtn) {
    ReportClick(Extras(), L"自定义安装");
    SelectPage(1);
    if (customeInstallBtn) customeInstallBtn->SetFocus();
  } else if (sender == treatyBtn) {
    OpenAddress(ServicePageAddress(Settings().m_DownloadUrl, L"terms"), SW_SHOWMAXIMIZED);
  } else if (sender == backBtn) {
    SelectPage(0);
  } else if (sender == chDirBtn) {
    ScopedCom com;
    BROWSEINFOW info = {};
    info.hwndOwner = GetHWND();
    const std::wstring title = TextOf(kTextChooseFolder);
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    if (LPITEMIDLIST chosen = SHBrowseForFolderW(&info)) {
      wchar_t path[MAX_PATH] = {};
      if (SHGetPathFromIDListW(chosen, path) && installDirEdit) installDirEdit->SetText(path);
      CoTaskMemFree(chosen);
    }
  } else if (sender == customeInstallBtn) {
    ReportClick(Extras(), L"自定义安装_立即安装");
    StartInstall(CustomFolder(), IsChecked(createDSCb), IsChecked(createQSCb));
  } else if (sender == openProduceBtn) {
    ReportClick(Extras(), L"立即体验");
    if (m_Session->StartupStyle() == 2) LaunchProduct();
    Close(1);
  } else if (sender->GetName() == L"closebtn") {
    if (CurrentPage() == 3) Close(1);
    else if (ShowDialog(L"ExitTipWnd.xml", nullptr, nullptr) == kDialogResultOk) Close(1);
  } else {
    CSkinFrame::OnClick(msg);
  }
}

void CMainWnd::Notify(zvui::NotifyMsg& msg) {
  const std::wstring& type = msg.type;
  if (type == L"selectchanged" && treatyCb && msg.sender == treatyCb) {
    const bool accepted = treatyCb->IsSelected();
    if (treatyBtn) treatyBtn->Selected(accepted, true);
    if (customeBtn) customeBtn->SetEnabled(accepted);
    if (accepted && tipLbl) tipLbl->SetVisible(false);
  } else if (type == L"selectchanged" && treatyBtn && msg.sender == treatyBtn) {
    // The link is drawn as a check box; its mark always shows the terms' state.
    if (treatyCb) treatyBtn->Selected(treatyCb->IsSelected(), true);
  } else if (type == L"tabselect") {
    ApplyPageLook();
  } else if (type == L"checknet") {
    const bool good = Utils::NetworkVerdict(static_cast<int>(msg.wParam)) == Utils::kNetVerdictOk;
    if (!good) ShowDialog(L"MessageBox2Wnd.xml", TextOf(kTextPoorNetwork), TextOf(kTextTipCaption));
    SendNotify(GetManager().GetRoot(), L"install", good ? 1 : 0);
  } else if (type == L"install") {
    BeginInstall(msg.wParam != 0);
  } else if (type == L"timer" && msg.sender && msg.sender == GetManager().GetRoot()) {
    if (msg.wParam == kTopShowTimerId) {
      SetForegroundWindow(GetHWND());
      KillTimer(msg.sender, kTopShowTimerId);
    } else if (msg.wParam == kAutoCloseTimerId) {
      Close(1);
      KillTimer(msg.sender, kAutoCloseTimerId);
    }
  } else if (type == L"itemselect" && languageCombo && msg.sender == languageCombo) {
    ApplyLanguage(languageCombo->GetCurSel());
  }
  CSkinFrame::Notify(msg);
}

void CMainWnd::SelectPage(int page) {
  if (mainTabLt) mainTabLt->SelectItem(page, true);
}

void CMainWnd::ApplyPageLook() {
  // Switching the title bar's page notifies again; one pass is enough.
  if (m_ApplyingPage) return;
  m_ApplyingPage = true;
  const PageLook look = PageLookFor(CurrentPage());
  if (winCtn) {
    winCtn->SetBkImage(look.background);
    winCtn->Invalidate();
  }
  if (titleGrpCtn) titleGrpCtn->SetVisible(look.titleButtonsVisible);
  if (installLogo) installLogo->SetVisible(look.installLogoVisible);
  if (backBtn) backBtn->SetVisible(look.backVisible);
  if (look.animation == PageLook::kRestartProgress && progressAnLb) progressAnLb->Restart();
  if (look.animation == PageLook::kStopProgressRestartFinished) {
    if (progressAnLb) progressAnLb->KillTimer(kSequenceTimerId);
    if (finishedLbl) finishedLbl->Restart();
  }
  if (titleTabLt && look.titlePage >= 0) titleTabLt->SelectItem(look.titlePage, true);
  if (CurrentPage() >= 2) {
    // The progress and finish pages are reached going forward only: paint this page now
    // and let go of the images that only the pages left behind drew.
    zvui::ImageCache& images = GetManager().Images();
    const uint64_t mark = images.Mark();
    RedrawWindow(GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    images.ReleaseUnusedSince(mark);
  }
  m_ApplyingPage = false;
}

bool CMainWnd::StartInstall(const std::wstring& folder, bool desktop, bool quickLaunch) {
  if (InstallSession::UninstallerCopyRunning()) {
    ShowDialog(L"MessageBox1Wnd.xml", TextOf(kTextRunning), TextOf(kTextTipCaption));
    if (m_HasPrevInstall) Close(1);
    return false;
  }
  if (customeInstallBtn) customeInstallBtn->SetEnabled(false);
  zvui::Control* root = GetManager().GetRoot();
  const FolderCheck check = InstallSession::CheckFolder(folder);
  if (check == FolderCheck::kNotFullPath || check == FolderCheck::kNotWritable) {
    ShowDialog(L"MessageBox2Wnd.xml", TextOf(kTextInvalidPath), TextOf(kTextTipCaption));
    SendNotify(root, L"install", 0);
    return false;
  }
  if (check == FolderCheck::kNoRoom) {
    ShowDialog(L"MessageBox2Wnd.xml", TextOf(kTextLowDisk), TextOf(kTextTipCaption));
    SendNotify(root, L"install", 0);
    return false;
  }
  m_Session->Prepare(folder, desktop, quickLaunch, LanguageTag());
  if (Settings().m_IsCheckNet) {
    m_NetCheckThread.reset();  // waits for the check of an earlier request
    const uint32_t serial = ++m_NetCheckSerial;
    m_NetCheckThread = std::make_unique<Utils::Thread>(this, L"ABDEF", [serial](void* self) {
      CMainWnd* window = static_cast<CMainWnd*>(self);
      const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      const int state = Utils::CheckNetwork();
      if (HWND target = window->m_EventTarget.load())
        ::PostMessageW(target, kNetworkCheckMessage, static_cast<WPARAM>(static_cast<unsigned>(state)), serial);
      if (SUCCEEDED(com)) CoUninitialize();
    });
    if (!m_NetCheckThread->Resume()) {
      ZV_LOG(L"Failed to start the network check\r\n");
      SendNotify(root, L"install", 0);
      return false;
    }
  } else {
    SendNotify(root, L"install", 1, 0, true);
  }
  return true;
}

void CMainWnd::BeginInstall(bool accepted) {
  // Two accepted requests can follow each other; the second must not start another job while one
  // is running.
  if (accepted && !m_Session->JobRunning()) {
    // Has to be read before page 2 is selected. From page 1 it stores 1, from page 0 or no page 0;
    // after the switch it would store 0 every time.
    m_StartPage = CurrentPage() == 1 ? 1 : 0;
    SelectPage(2);
    m_Session->Begin();
  }
  // Reached for refused requests as well, which is how the button comes back after a failed check.
  if (customeInstallBtn) customeInstallBtn->SetEnabled(true);
}

void CMainWnd::PostInstallerEvent(int code, double value, const wchar_t* text) {
  m_Mailbox.Post(code, value, text ? text : L"", [this](InstallerEvent* record) {
    // Returning false makes the mailbox free the record. Posting does not wait for the UI thread,
    // which matters because that thread itself waits for the workers in the destructor.
    HWND target = m_EventTarget.load();
    return target && ::PostMessageW(target, kInstallerEventMessage, 0, reinterpret_cast<LPARAM>(record)) != FALSE;
  });
}

LRESULT CMainWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE && CurrentPage() == 2) return 0;  // no way out while installing
  if (msg == kDownloaderStartMessage && m_Session) m_Session->ReportDownloaderStart(false);
  // Cleared before the base class handles the message, so later events from workers fail to post
  // and are freed at once.
  if (msg == WM_DESTROY) m_EventTarget = nullptr;
  return CSkinFrame::HandleMessage(msg, wParam, lParam);
}

LRESULT CMainWnd::OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  return CSkinFrame::OnSysCommand(msg, wParam, lParam, handled);
}

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (msg == kInstallerEventMessage) {
    handled = true;
    // A pointer that is unknown or already taken gives null and the message is ignored. Otherwise
    // the record stays alive until OnInstallerEvent returns, even while a dialog is shown.
    if (std::unique_ptr<InstallerEvent> event = m_Mailbox.Take(reinterpret_cast<const void*>(lParam)))
      OnInstallerEvent(*event);
    return 0;
  }
  if (msg == kNetworkCheckMessage) {
    handled = true;
    if (static_cast<uint32_t>(lParam) == m_NetCheckSerial)
      SendNotify(GetManager().GetRoot(), L"checknet", wParam);
    return 0;
  }
  // The hook's result is not used; the base class gets the timer message in any case.
  if (msg == WM_TIMER) OnTimerHook(wParam, lParam);
  return CSkinFrame::HandleCustomMessage(msg, wParam, lParam, handled);
}

void CMainWnd::ShowProgress(int percent) {
  // The label's user data, whether the download is timed and the ticks since it began together
  // decide the text format; the percentage is filled in afterwards.
  const std::wstring format = ProgressFormat(progressLb ? progressLb->GetUserData() : std::wstring(),
                                             m_Session->DownloadTimed(),
                                             Utils::TickCount() - m_Session->DownloadStartTick());
  if (progressLb) progressLb->SetText(ProgressText(format, percent));
  if (installPrg) installPrg->SetValue(percent);
}

void CMainWnd::RetryAfterDownloadFailure() {
  // Goes through StartInstall again, so the folder, free space and network are checked anew. The
  // custom branch reads the edit and the boxes as they are now.
  if (m_StartPage == 0) StartInstall(DefaultFolder(), true, true);
  else StartInstall(CustomFolder(), IsChecked(createDSCb), IsChecked(createQSCb));
}

LRESULT CMainWnd::OnInstallerEvent(const InstallerEvent& event) {
  const double scale = Settings().m_DownloadScale;
  switch (m_Session->OnEvent(event.m_Code, event.m_Value, event.m_Text)) {
    case JobTurn::kDownloadProgress:
      ShowProgress(DownloadPercent(event.m_Value, scale));
      break;
    case JobTurn::kDownloadFailed: {
      const int result = ShowDialog(L"NetworkTipWnd.xml", nullptr, nullptr);
      if (result == kDialogResultOk) RetryAfterDownloadFailure();
      else if (result == kDialogResultCancel && m_HasPrevInstall) Close(1);
      SelectPage(m_StartPage);
      break;
    }
    case JobTurn::kInstallProgress:
      m_InstallFraction = NextInstallFraction(m_InstallFraction, event.m_Value);
      ShowProgress(InstallPercent(m_InstallFraction, scale));
      break;
    case JobTurn::kInstalled:
      if (installPrg) {
        installPrg->SetValue(100);
        if (Utils::FileExists(zvui::GetResourcePath() + kFinishedBarImage)) {
          installPrg->SetForeImage(kFinishedBarImage);
          installPrg->Invalidate();
        }
      }
      if (softNameLbl) {
        softNameLbl->SetText(TextOf(kTextProductName));
        softNameLbl->SetVisible(true);
      }
      SelectPage(3);
      // The finish page's one action takes the keyboard focus when the page shows.
      if (openProduceBtn) openProduceBtn->SetFocus();
      FinishInstall();
      break;
    case JobTurn::kInstallFailed:
    case JobTurn::kSignatureRefused:
      ShowDialog(L"MessageBox2Wnd.xml", InstallFailureText(event.m_Value, event.m_Text), TextOf(kTextTipCaption));
      if (installPrg && installPrg->GetValue() >= 70) {
        if (progressLb) progressLb->SetText(ProgressText(UsualProgressFormat(), 0));
        installPrg->SetValue(0);
      }
      SelectPage(0);
      break;
    case JobTurn::kPackageMessage:
      ShowDialog(L"MessageBox1Wnd.xml", event.m_Text, TextOf(kTextPackageMessageCaption));
      break;
    case JobTurn::kUninstallFailed:
      ShowDialog(L"MessageBox1Wnd.xml", TextOf(kTextRunning), TextOf(kTextTipCaption));
      SelectPage(m_StartPage);
      if (m_HasPrevInstall) Close(1);
      break;
    case JobTurn::kNone:
      break;
  }
  return 0;
}

void CMainWnd::FinishInstall() {
  m_Session->Finish();
  if (m_Session->StartupStyle() == 1) LaunchProduct();
  zvui::Control* root = GetManager().GetRoot();
  // A delay of 0 means no timer at all. The ticks come back as "timer" notifications of the root
  // control, which Notify handles.
  if (m_Session->TopShowDelay() != 0) SetTimer(root, kTopShowTimerId, m_Session->TopShowDelay());
  if (m_Session->CloseDelay() != 0) SetTimer(root, kAutoCloseTimerId, m_Session->CloseDelay());
}

void CMainWnd::LaunchProduct() {
  // Let the finish page paint before the product's window takes the screen.
  m_Session->LaunchProduct(GetHWND(), [] {
    const DWORD start = GetTickCount();
    MSG msg;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (GetTickCount() - start < kLaunchPumpMs) {
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Waits for input for at most 10 ms, so an empty queue neither spins the processor nor
        // hides the deadline.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        continue;
      }
      if (msg.message == WM_QUIT) {
        // PeekMessageW has removed the quit message, so it is posted again for the outer message
        // loop; otherwise the program would not end.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      // The toolkit gets the message first; one that it consumes must not be dispatched a second
      // time.
      if (zvui::SkinWindow::TranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  });
}

void CMainWnd::ApplyLanguage(int index) {
  LoadLanguage(index, L"");
  zvui::ApplyTextTableToTree(GetManager().GetRoot(), zvui::GetTextTable());
  FitLanguageLabels();
}

void CMainWnd::FitLanguageLabels() {
  for (const wchar_t* name : {L"lbLanguage", L"lbInstallPath", L"backBtn"}) FitWidthToText(name);
  // The product's name in the loaded language, each label sized to it.
  const std::wstring productName = TextOf(kTextProductName);
  for (const wchar_t* name : {L"softNameLbl", L"bTitleLbl1", L"bTitleLbl2", L"bTitleLbl3"}) {
    auto* label = Find<zvui::LabelControl>(*this, name, L"Label");
    if (!label) continue;
    const zvui::Size extent = GetManager().MeasureText(productName, label->GetFont(), label->GetTextStyle());
    label->SetFixedWidth(extent.cx);
    label->SetText(productName);
  }
  // Longer texts (English) widen their controls; the layout's widths stay the least, so
  // the Chinese window looks as designed.
  // Buttons that draw their label at run time stretch their images (9-slice) the same way.
  for (const wchar_t* name : {L"treatyCb", L"lbOptions", L"createDSCb", L"createQSCb", L"installingTipLbl",
                              L"customeBtn", L"chDirBtn", L"tipLbl"})
    GrowWidthToText(name);
  // The two labels of the custom page form a column.
  zvui::Control* path = FindControl(L"lbInstallPath");
  zvui::Control* options = FindControl(L"lbOptions");
  if (path && options) {
    const int column = std::max(path->GetFixedWidth(), options->GetFixedWidth());
    path->SetFixedWidth(column);
    options->SetFixedWidth(column);
  }
  GrowRowToText(L"finishedTextLbl");
}

int CMainWnd::TextWidth(const wchar_t* name) {
  auto* label = Find<zvui::LabelControl>(*this, name, L"Label");
  if (!label) return -1;
  const zvui::Size extent = GetManager().MeasureText(label->GetText(), label->GetFont(), label->GetTextStyle());
  return extent.cx + label->GetTextPadding().left + label->GetTextPadding().right;
}

int CMainWnd::LayoutWidth(zvui::Control* control) {
  // The first call sees the layout's width: remembered, so that a shorter language
  // gives it back.
  return m_LayoutWidths.emplace(control, control->GetFixedWidth()).first->second;
}

void CMainWnd::GrowWidthToText(const wchar_t* name) {
  zvui::Control* control = FindControl(name);
  const int needed = TextWidth(name);
  if (!control || needed < 0) return;
  control->SetFixedWidth(std::max(LayoutWidth(control), needed));
}

void CMainWnd::GrowRowToText(const wchar_t* name) {
  // A title beside its picture, in a row of fixed width centred by flexible space: the
  // row grows so that the title's text fits beside the other items.
  zvui::Control* label = FindControl(name);
  const int needed = TextWidth(name);
  zvui::Control* parent = label ? label->GetParent() : nullptr;
  auto* row = parent ? static_cast<zvui::Container*>(parent->GetInterface(L"Container")) : nullptr;
  if (!row || needed < 0) return;
  int width = needed + label->GetPadding().left + label->GetPadding().right;
  for (int i = 0; i < row->GetCount(); ++i) {
    const zvui::Control* item = row->GetItemAt(i);
    if (item != label) width += item->GetFixedWidth() + item->GetPadding().left + item->GetPadding().right;
  }
  row->SetFixedWidth(std::max(LayoutWidth(row), width));
}

void CMainWnd::OnScaleChanged() {
  // A font of another pixel size measures a little differently: fit the labels again
  // that were fitted to their texts.
  FitLanguageLabels();
}

void CMainWnd::FitWidthToText(const wchar_t* name) {
  auto* label = Find<zvui::LabelControl>(*this, name, L"Label");
  // A control without a text (a button whose label is in its image) keeps the layout's
  // width: a width of 0 would make it flexible and stretch it over its row.
  if (!label || label->GetText().empty()) return;
  const zvui::Size extent = GetManager().MeasureText(label->GetText(), label->GetFont(), label->GetTextStyle());
  label->SetFixedWidth(extent.cx + label->GetTextPadding().left);
}

std::wstring CMainWnd::LanguageTag() const {
  // Without a language box the index is -1, and the flag tells LanguageTagFor that there was none
  // to read.
  return LanguageTagFor(languageCombo != nullptr, languageCombo ? languageCombo->GetCurSel() : -1);
}

uint32_t CMainWnd::FindProcessByName(const std::wstring& exeName) {
  return InstallSession::FindProcessByName(exeName);
}

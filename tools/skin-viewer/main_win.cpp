// Opens one layout of the installer's skin in a real window, the way the installer
// shows it, so that it can be looked at and photographed:
//
//   skin-viewer.exe <layout.xml> [-page=N] [-progress=P] [-dir=folder] [-backdrop]
//                   [-text=T] [-caption=C] [-language=L]
//
// "mainWnd.xml" opens as the main window on page N (0 quick install, 1 custom install,
// 2 progress at P per cent, 3 finished) with the page's title bar and animations. Any
// other layout opens as a modal dialog with the given text and caption (placeholders
// when absent); its result is printed on standard output when it closes. -language=L
// shows the main layout in language L (0 en-US, 1 zh-CN, 2 zh-TW) from the skin's
// language file, as the installer does; otherwise the layouts' own (Simplified Chinese)
// texts show.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "app/language.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/core/resources.h"
#include "toolkit/win32/dpi_win.h"
#include "toolkit/win32/toolkit_win.h"
#include "toolkit/win32/window_shadow.h"
#include "ui/message_box.h"
#include "ui/page_look.h"
#include "ui/progress.h"
#include "ui/sequence_controls.h"
#include "ui/skin_frame.h"

namespace {

struct Options {
  std::wstring layout;
  int page = 0;
  int progress = 45;
  std::wstring dir = L"C:\\Program Files (x86)\\ZelvanPDF";
  bool backdrop = false;
  int language = -1;  // -1: the layouts' own texts
  bool hasText = false, hasCaption = false;
  std::wstring text, caption;
};

bool TakeValue(const wchar_t* arg, const wchar_t* name, std::wstring* value) {
  const size_t n = std::wcslen(name);
  if (std::wcsncmp(arg, name, n) != 0) return false;
  *value = arg + n;
  return true;
}

Options ParseOptions(int argc, wchar_t** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::wstring v;
    if (TakeValue(argv[i], L"-page=", &v)) {
      o.page = _wtoi(v.c_str());
    } else if (TakeValue(argv[i], L"-progress=", &v)) {
      o.progress = _wtoi(v.c_str());
    } else if (TakeValue(argv[i], L"-dir=", &v)) {
      o.dir = v;
    } else if (std::wcscmp(argv[i], L"-backdrop") == 0) {
      o.backdrop = true;
    } else if (TakeValue(argv[i], L"-text=", &v)) {
      o.hasText = true;
      o.text = v;
    } else if (TakeValue(argv[i], L"-language=", &v)) {
      o.language = _wtoi(v.c_str());
    } else if (TakeValue(argv[i], L"-caption=", &v)) {
      o.hasCaption = true;
      o.caption = v;
    } else {
      o.layout = argv[i];
    }
  }
  return o;
}

// The main layout with the installer's own controls, put into the state that the
// installer gives each page.
class MainLayoutWindow : public CSkinFrame {
 public:
  MainLayoutWindow(const FrameParams& params, const Options& options) : CSkinFrame(params), m_Options(options) {}

  zvui::Control* CreateControl(const std::wstring& elementName) override {
    return zvui::CreateSequenceControl(elementName);
  }

  void InitWindow() override {
    CSkinFrame::InitWindow();
    if (m_Options.language >= 0) {
      LoadLanguage(m_Options.language, L"");
      zvui::ApplyTextTableToTree(GetManager().GetRoot(), zvui::GetTextTable());
    }
    const int page = m_Options.page;
    if (auto* tab = Find<zvui::TabLayout>(L"mainTabLt", L"TabLayout")) tab->SelectItem(page, false);
    const PageLook look = PageLookFor(page);
    if (zvui::Control* root = FindControl(L"winCtn")) root->SetBkImage(look.background);
    if (auto* title = Find<zvui::TabLayout>(L"titleTabLt", L"TabLayout")) {
      if (look.titlePage >= 0) title->SelectItem(look.titlePage, false);
    }
    if (zvui::Control* back = FindControl(L"backBtn")) back->SetVisible(look.backVisible);
    if (zvui::Control* group = FindControl(L"titleGrpCtn")) group->SetVisible(look.titleButtonsVisible);
    if (zvui::Control* logo = FindControl(L"installLogo")) logo->SetVisible(look.installLogoVisible);
    if (zvui::Control* edit = FindControl(L"installDirEdit")) edit->SetText(m_Options.dir);
    // The selector names the language shown: the layouts' own texts are Simplified Chinese.
    if (auto* combo = Find<zvui::ComboControl>(L"languageCombo", L"Combo"))
      combo->SelectItem(m_Options.language >= 0 ? m_Options.language : 1, false);
    auto* progressAnimation = Find<zvui::CSequenceLabelUI>(L"progressAnLb", L"SequenceLabel");
    auto* finishedAnimation = Find<zvui::CSequenceLabelUI>(L"finishedLbl", L"SequenceLabel");
    if (look.animation == PageLook::kRestartProgress && progressAnimation) progressAnimation->Restart();
    if (look.animation == PageLook::kStopProgressRestartFinished) {
      if (progressAnimation) progressAnimation->KillTimer(kSequenceTimerId);
      if (finishedAnimation) finishedAnimation->Restart();
    }
    if (page == 2) {
      if (zvui::Control* label = FindControl(L"progressLb"))
        label->SetText(ProgressText(UsualProgressFormat(), m_Options.progress));
      if (auto* bar = Find<zvui::ProgressControl>(L"installPrg", L"Progress")) bar->SetValue(m_Options.progress);
    }
    CenterWindow();
  }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return CSkinFrame::HandleMessage(msg, wParam, lParam);
  }

 private:
  template <class T>
  T* Find(const wchar_t* name, const wchar_t* interfaceName) {
    zvui::Control* control = FindControl(name);
    return control ? static_cast<T*>(control->GetInterface(interfaceName)) : nullptr;
  }

  Options m_Options;
};

// A plain light desktop behind the window, as on a typical desktop (the bare test
// display is black).
HWND CreateBackdrop(HINSTANCE instance) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.hbrBackground = CreateSolidBrush(RGB(0xE9, 0xED, 0xF2));
  wc.lpszClassName = L"SkinViewerBackdrop";
  RegisterClassW(&wc);
  return CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, L"backdrop", WS_POPUP | WS_VISIBLE,
                         0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                         instance, nullptr);
}

bool IsMainLayout(const std::wstring& layout) {
  return _wcsicmp(layout.c_str(), L"mainWnd.xml") == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const Options options = ParseOptions(argc, argv);
  if (options.layout.empty()) {
    std::fwprintf(stderr, L"usage: skin-viewer <layout.xml> [-page=N] [-progress=P] [-dir=D] [-backdrop] [-text=T] [-caption=C] [-language=L]\n");
    return 2;
  }
  // The viewer shows the windows as the installer does, at the monitor's scale.
  zvui::EnablePerMonitorDpiAwareness();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  zvui::SetInstance(instance);
  zvui::SetArchiveType(zvui::kArchiveType7z);
  zvui::WindowShadow::Initialize(instance);
  if (options.backdrop) CreateBackdrop(instance);

  const FrameParams params = MakeFrameParams(options.layout);
  if (IsMainLayout(options.layout)) {
    MainLayoutWindow window(params, options);
    if (!window.Create(nullptr, L"ZelvanPDF编辑器", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0)) {
      std::fwprintf(stderr, L"could not open %ls\n", options.layout.c_str());
      return 1;
    }
    zvui::SkinWindow::MessageLoop();
    return 0;
  }
  const int result = ShowMessageBox(nullptr, params, options.hasText ? options.text.c_str() : nullptr,
                                    options.hasCaption ? options.caption.c_str() : nullptr);
  std::printf("result %d\n", result);
  std::fflush(stdout);
  return 0;
}

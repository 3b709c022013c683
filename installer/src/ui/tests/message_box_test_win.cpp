// The five dialogs of the skin, shown for real on the test display and driven with
// window messages from a thread timer that runs inside the dialog's own modal loop.
#include "ui/message_box.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/core/resources.h"
#include "toolkit/win32/toolkit_win.h"
#include "toolkit/win32/window_shadow.h"
#include "own_window_win.h"
#include "ui_environment_win.h"
#include "test_support.h"

namespace {

// Steps run one per timer tick while a dialog's modal loop pumps messages. Posted
// input is handled before the next tick (timer messages come last), so each step sees
// the effect of the one before. A script that does not finish closes the dialog.
class Script {
 public:
  using Step = std::function<void()>;
  explicit Script(std::vector<Step> steps) : m_Steps(std::move(steps)) {}

  // Call it just before the modal call, on the same thread: a timer without a window posts to this
  // thread's queue, and the dialog's own loop delivers it to Tick. It takes the address of the
  // handle because the dialog has no window yet; the first step fills the handle in.
  void Start(HWND* dialog) {
    m_Dialog = dialog;
    // A timer callback gets no user pointer, so Tick finds its script through this static. Only
    // one script can therefore run at a time.
    s_Current = this;
    m_Timer = SetTimer(nullptr, 0, 20, &Script::Tick);
  }
  // KillTimer does not remove a WM_TIMER that is already queued. With s_Current cleared, such a
  // late tick returns at once instead of running a step of a finished script. A second call after
  // Tick has given up does no harm.
  void Stop() {
    KillTimer(nullptr, m_Timer);
    s_Current = nullptr;
  }
  // Tells that the last step was started, not that it succeeded, because Tick advances m_Next
  // before it calls the step. Stop leaves m_Next alone, so the answer is the same before and after
  // it.
  bool Finished() const { return m_Next >= m_Steps.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    Script* self = s_Current;
    if (!self) return;
    // Ticks go on counting after the last step, so a dialog that ignores the closing click is
    // ended here too.
    if (++self->m_Ticks > 250) {  // about five seconds: give up rather than hang
      ADD_FAILURE() << "the dialog did not close";
      if (*self->m_Dialog) DestroyWindow(*self->m_Dialog);
      self->Stop();
      return;
    }
    // m_Next moves on before the step runs, so a tick that arrives while the step itself pumps
    // messages cannot start the same step twice.
    if (self->m_Next < self->m_Steps.size()) self->m_Steps[self->m_Next++]();
  }

  static Script* s_Current;
  std::vector<Step> m_Steps;
  size_t m_Next = 0;
  int m_Ticks = 0;
  UINT_PTR m_Timer = 0;
  HWND* m_Dialog = nullptr;
};
Script* Script::s_Current = nullptr;

// Handles the thread's messages until done() holds; false after a second without.
bool PumpUntil(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > 1000) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(5);
  }
  return true;
}

// The messages are posted, not sent, so the step returns first and the modal loop then handles
// them in order like real input. The rectangle must be in client coordinates, which is what mouse
// messages carry. The click lands in the middle: edges 10 and 50 give x = 30.
void ClickAt(HWND wnd, const zvui::Rect& r) {
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageW(wnd, WM_MOUSEMOVE, 0, at);
  PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(wnd, WM_LBUTTONUP, 0, at);
}

// The last argument follows the keyboard message layout: repeat count 1 in the low word, scan code
// 1 from bit 16, and for the release bits 30 and 31, which say that the key was down and is now
// going up.
void PressEscape(HWND wnd) {
  PostMessageW(wnd, WM_KEYDOWN, VK_ESCAPE, 1 | (0x01 << 16));
  PostMessageW(wnd, WM_KEYUP, VK_ESCAPE, 1 | (0x01 << 16) | (3u << 30));
}

void PressAltF4(HWND wnd) {
  // Context code (bit 29): Alt is down.
  PostMessageW(wnd, WM_SYSKEYDOWN, VK_F4, 1 | (0x3E << 16) | (1 << 29));
}

// A plain visible window to own the dialogs, so the modal loop has someone to disable.
struct OwnerWindow {
  OwnerWindow() {
    wnd = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~OwnerWindow() { DestroyWindow(wnd); }
  HWND wnd;
};

// One way to close one dialog. Throughout the table okBtn gives 0, cancelBtn and Alt+F4 give 1,
// and closebtn gives 2.
struct Case {
  const wchar_t* layout;
  const wchar_t* action;  // a control name to click, or "alt+f4"
  int expected;
};

// Each row runs a new dialog through two steps. The first records the window's state and posts
// Escape; the second notes whether the dialog survived that and then closes it as the row says.
// What the steps see is kept in locals and checked after the modal call, when the window no longer
// exists.
TEST(Dialogs, EveryDialogReturnsTheResultOfItsButtonsAndIgnoresEscape) {
  const Case cases[] = {
      {L"MessageBox1Wnd.xml", L"okBtn", 0},
      {L"MessageBox1Wnd.xml", L"closebtn", 2},
      {L"MessageBox1Wnd.xml", L"alt+f4", 1},
      {L"MessageBox2Wnd.xml", L"closebtn", 2},
      {L"MessageBox2Wnd.xml", L"alt+f4", 1},
      {L"ExitTipWnd.xml", L"okBtn", 0},
      {L"ExitTipWnd.xml", L"cancelBtn", 1},
      {L"ExitTipWnd.xml", L"closebtn", 2},
      {L"ExitTipWnd.xml", L"alt+f4", 1},
      {L"NetworkTipWnd.xml", L"okBtn", 0},
      {L"NetworkTipWnd.xml", L"closebtn", 2},
      {L"NetworkTipWnd.xml", L"alt+f4", 1},
      {L"InstalledPathTipWnd.xml", L"okBtn", 0},
      {L"InstalledPathTipWnd.xml", L"cancelBtn", 1},
      {L"InstalledPathTipWnd.xml", L"closebtn", 2},
      {L"InstalledPathTipWnd.xml", L"alt+f4", 1},
  };
  OwnerWindow owner;
  ASSERT_TRUE(owner.wnd);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " / " << c.action);
    CMessageBoxWnd dialog(MakeFrameParams(c.layout));
    // The steps hold these by reference, so they are declared outside the script and stay alive
    // until the modal call has returned.
    HWND wnd = nullptr;
    bool openAfterEscape = false;
    bool ownerDisabled = false;
    std::wstring nativeCaption;
    DWORD style = 0;
    Script script({
        [&] {
          wnd = dialog.GetHWND();
          // Being modal shows in the owner: it is disabled while the dialog runs and must be
          // enabled again afterwards, or the user could not go on working with it.
          ownerDisabled = !IsWindowEnabled(owner.wnd);
          wchar_t text[64] = {};
          GetWindowTextW(wnd, text, 64);
          nativeCaption = text;
          style = static_cast<DWORD>(GetWindowLongW(wnd, GWL_STYLE));
          PressEscape(wnd);
        },
        [&] {
          openAfterEscape = IsWindow(wnd) && IsWindowVisible(wnd);
          if (std::wstring(c.action) == L"alt+f4") {
            PressAltF4(wnd);
          } else {
            zvui::Control* target = dialog.FindControl(c.action);
            // A failed ASSERT leaves only this lambda, not the test. The dialog then stays open
            // until the tick limit closes it.
            ASSERT_NE(target, nullptr);
            ClickAt(wnd, target->GetPos());
          }
        },
    });
    script.Start(&wnd);
    const int result = RunMessageBox(dialog, owner.wnd, nullptr, nullptr);
    // A dialog that closed too early, say on Escape, would also return a result. This tells
    // whether the closing step was reached at all.
    const bool finished = script.Finished();
    script.Stop();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner.wnd));
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(nativeCaption, kMessageBoxCaption);
    // WS_CAPTION includes the WS_BORDER bit, so a zero here rules out a native border as well as a
    // title bar.
    EXPECT_EQ(style & (WS_CAPTION | WS_MAXIMIZEBOX), 0u);
    EXPECT_EQ(style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN), DWORD(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  }
}

// Text and caption are decided separately: null keeps the layout's own TEXT or CAPTION, a string
// replaces it. The third row changes only the text, the fourth only the caption.
TEST(Dialogs, TextsReplaceThePlaceholdersOnlyWhenGiven) {
  struct TextCase {
    const wchar_t* layout;
    const wchar_t* text;
    const wchar_t* caption;
    const wchar_t* shownText;
    const wchar_t* shownCaption;
  };
  const TextCase cases[] = {
      {L"MessageBox1Wnd.xml", L"安装失败\r\n请重试", L"温馨提示", L"安装失败\r\n请重试", L"温馨提示"},
      {L"MessageBox1Wnd.xml", nullptr, nullptr, L"TEXT", L"CAPTION"},
      {L"MessageBox2Wnd.xml", L"无效路径", nullptr, L"无效路径", L"CAPTION"},
      {L"MessageBox2Wnd.xml", nullptr, L"温馨提示", L"TEXT", L"温馨提示"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " text " << (c.text ? "given" : "null") << ", caption "
                                    << (c.caption ? "given" : "null"));
    CMessageBoxWnd dialog(MakeFrameParams(c.layout));
    HWND wnd = nullptr;
    std::wstring text, caption;
    // One step is enough: it copies the shown texts while the dialog is up, then clicks closebtn,
    // hence the expected result 2.
    Script script({[&] {
      wnd = dialog.GetHWND();
      ASSERT_NE(dialog.TextLabel(), nullptr);
      ASSERT_NE(dialog.CaptionLabel(), nullptr);
      text = dialog.TextLabel()->GetText();
      caption = dialog.CaptionLabel()->GetText();
      ClickAt(wnd, dialog.FindControl(L"closebtn")->GetPos());
    }});
    script.Start(&wnd);
    EXPECT_EQ(RunMessageBox(dialog, nullptr, c.text, c.caption), 2);
    script.Stop();
    EXPECT_EQ(text, c.shownText);
    EXPECT_EQ(caption, c.shownCaption);
  }
}

TEST(Dialogs, ControlsAndShadowOfTheShippedLayouts) {
  struct LayoutCase {
    const wchar_t* layout;
    bool ok, cancel, text, caption;
  };
  const LayoutCase cases[] = {
      {L"MessageBox1Wnd.xml", true, false, true, true},
      {L"MessageBox2Wnd.xml", false, false, true, true},
      {L"ExitTipWnd.xml", true, true, false, false},
      {L"NetworkTipWnd.xml", true, false, false, false},
      {L"InstalledPathTipWnd.xml", true, true, false, false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout);
    CMessageBoxWnd dialog(MakeFrameParams(c.layout));
    HWND wnd = nullptr;
    bool shadowShown = false;
    Script script({[&] {
      wnd = dialog.GetHWND();
      EXPECT_EQ(dialog.OkButton() != nullptr, c.ok);
      EXPECT_EQ(dialog.CancelButton() != nullptr, c.cancel);
      EXPECT_EQ(dialog.TextLabel() != nullptr, c.text);
      EXPECT_EQ(dialog.CaptionLabel() != nullptr, c.caption);
      RECT client{};
      GetClientRect(wnd, &client);
      const zvui::Size size = dialog.GetManager().Window().size;
      EXPECT_EQ(client.right, size.cx);
      EXPECT_EQ(client.bottom, size.cy);
      const zvui::ShadowParams& p = dialog.Shadow().Params();
      EXPECT_EQ(p.GetSize(), 6);
      EXPECT_EQ(p.GetSharpness(), 10u);
      EXPECT_EQ(p.GetDarkness(), 20u);
      EXPECT_EQ(p.GetOffsetX(), 1);
      EXPECT_EQ(p.GetOffsetY(), 1);
      EXPECT_EQ(p.GetColor(), 0x003B76u);  // the colour part of #26003B76
    }, [&] {
      // The shadow shows on a timer once the dialog has painted.
      shadowShown = PumpUntil([&] { return dialog.Shadow().GetHWND() && IsWindowVisible(dialog.Shadow().GetHWND()); });
      PressAltF4(wnd);
    }});
    script.Start(&wnd);
    EXPECT_EQ(RunMessageBox(dialog, nullptr, nullptr, nullptr), 1);
    script.Stop();
    EXPECT_TRUE(shadowShown);
  }
}

// ShowMessageBox takes only parameters, so the test has no dialog object to ask for controls. It
// measures closebtn on a probe with the same layout first, then finds the real window by its class
// name and clicks at the measured place.
TEST(Dialogs, ShowMessageBoxRunsTheDialogOverItsOwner) {
  // The close button's place, taken from the layout as the window lays it out.
  zvui::Rect closeRect;
  {
    CMessageBoxWnd probe(MakeFrameParams(L"MessageBox2Wnd.xml"));
    HWND wnd = nullptr;
    Script script({[&] {
      wnd = probe.GetHWND();
      closeRect = probe.FindControl(L"closebtn")->GetPos();
      PressAltF4(wnd);
    }});
    script.Start(&wnd);
    RunMessageBox(probe, nullptr, nullptr, nullptr);
    script.Stop();
  }
  // Without a measured place the click below would miss and the script would run into its tick
  // limit.
  ASSERT_FALSE(closeRect.IsEmpty());

  OwnerWindow owner;
  HWND wnd = nullptr;
  bool centred = false;
  Script script({[&] {
    wnd = OwnWindow(L"MessageBox2Wnd");
    ASSERT_NE(wnd, nullptr);
    RECT o{}, d{};
    GetWindowRect(owner.wnd, &o);
    GetWindowRect(wnd, &d);
    // Sums of opposite edges are twice the centre, so a difference of 2 allows one pixel on each
    // axis. An owner from 50 to 350 has the sum 400 and its centre at 200.
    centred = std::abs((o.left + o.right) - (d.left + d.right)) <= 2 &&
              std::abs((o.top + o.bottom) - (d.top + d.bottom)) <= 2;
    PressEscape(wnd);
  },
                 [&] { ClickAt(wnd, closeRect); }});
  script.Start(&wnd);
  EXPECT_EQ(ShowMessageBox(owner.wnd, MakeFrameParams(L"MessageBox2Wnd.xml"), L"低磁盘空间", L"温馨提示"), 2);
  script.Stop();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(centred);
}

// Each row writes a small layout to disk and creates a real frame from it. A value outside its
// range leaves the default: size 21 gives 0 and darkness 256 gives 150, while 20 and 255 are
// taken. One bad coordinate drops the whole position, so -21,0 gives 5,5. The colour loses its
// alpha part.
TEST(SkinFrame, ShadowFollowsTheLayoutsWindowAttributes) {
  struct ShadowCase {
    const char* what;
    const char* windowAttributes;
    bool shadow;
    int size;
    unsigned sharpness, darkness;
    int x, y;
    zvui::Color color;
  };
  const ShadowCase cases[] = {
      {"no showshadow: nothing else is read", R"(shadowsize="6" shadowdarkness="20")", false, 0, 0, 0, 0, 0, 0},
      {"showshadow other than true", R"(showshadow="yes" shadowsize="6")", false, 0, 0, 0, 0, 0, 0},
      {"shadow with its own defaults", R"(showshadow="TRUE")", true, 0, 5, 150, 5, 5, 0},
      {"the shipped values", R"(showshadow="true" shadowsize="6" shadowsharpness="10" shadowdarkness="20" )"
                             R"(shadowposition="1,1" shadowcolor="#26003B76")",
       true, 6, 10, 20, 1, 1, 0x003B76},
      {"values outside the ranges are ignored",
       R"(showshadow="true" shadowsize="21" shadowsharpness="21" shadowdarkness="256" shadowposition="-21,0" )"
       R"(shadowcolor="#FF102030")",
       true, 0, 5, 150, 5, 5, 0x102030},
      {"range ends are taken", R"(showshadow="true" shadowsize="-20" shadowsharpness="20" shadowdarkness="255" )"
                               R"(shadowposition="20,-20")",
       true, -20, 20, 255, 20, -20, 0},
  };
  zvtest::TempDir dir(L"zv-frame");
  // This is set for the toolkit, not for one frame, so it outlasts the loop and is set again at
  // the end.
  zvui::SetResourcePath(dir.path() + L"\\");
  int n = 0;
  for (const ShadowCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring layout = L"frame" + std::to_wstring(++n) + L".xml";
    dir.write(layout, std::string("<Window size=\"200,100\" caption=\"0,0,0,30\" ") + c.windowAttributes +
                          "><VerticalLayout bkcolor=\"#FFFFFFFF\" /></Window>");
    FrameParams params = MakeFrameParams(layout);
    params.m_ResourceType = zvui::kResourceFile;
    CSkinFrame frame(params);
    ASSERT_TRUE(frame.Create(nullptr, L"frame", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0));
    const DWORD style = static_cast<DWORD>(GetWindowLongW(frame.GetHWND(), GWL_STYLE));
    // The window was requested with WS_OVERLAPPEDWINDOW, which includes both styles, so a zero
    // shows that the frame took them away.
    EXPECT_EQ(style & (WS_CAPTION | WS_MAXIMIZEBOX), 0u);
    EXPECT_EQ(frame.Shadow().GetHWND() != nullptr, c.shadow);
    // Rows without a shadow have only fillers in the remaining columns, so those are not compared.
    if (c.shadow) {
      const zvui::ShadowParams& p = frame.Shadow().Params();
      EXPECT_EQ(p.GetSize(), c.size);
      EXPECT_EQ(p.GetSharpness(), c.sharpness);
      EXPECT_EQ(p.GetDarkness(), c.darkness);
      EXPECT_EQ(p.GetOffsetX(), c.x);
      EXPECT_EQ(p.GetOffsetY(), c.y);
      EXPECT_EQ(p.GetColor(), c.color);
    }
    DestroyWindow(frame.GetHWND());
  }
  zvui::SetResourcePath(L"");
}

}  // namespace

// Real windows on the test display, built from the real skin in this program's
// resources ("ZIPRES" 147).
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/core/resources.h"
#include "toolkit/win32/skin_window.h"
#include "toolkit/win32/toolkit_win.h"
#include "toolkit/win32/window_shadow.h"
#include "base/text.h"

namespace zvui {
namespace {

// Pumps messages until done() holds or about two seconds pass.
bool PumpUntil(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (!done()) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives
    // 0x200, or 512 ms.
    if (GetTickCount() - start > 2000) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The toolkit sees each message first, which is how a key meant for a child edit reaches the
      // window's filter. What it handles must not be dispatched again.
      if (SkinWindow::TranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Sleeps until input arrives, but for 10 ms at most, so the loop does not spin and still
    // rechecks done() when no message comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// Shows one layout of the skin and records what passes through its hooks. Notify, MessageFilter
// and HandleCustomMessage hand on to SkinWindow whatever they do not consume, so the default
// behaviour stays under test.
class TestWindow : public SkinWindow {
 public:
  explicit TestWindow(std::wstring layout, bool swallowEscape = false)
      : m_Layout(std::move(layout)), m_SwallowEscape(swallowEscape) {}

  const wchar_t* GetWindowClassName() const override { return L"ZvToolkitTestWindow"; }
  std::wstring GetSkinFile() override { return m_Layout; }
  int GetResourceType() const override { return kResourceZipResource; }
  int GetResourceId() const override { return 147; }
  Control* CreateControl(const std::wstring& name) override {
    if (name == L"SequenceButton") return new ButtonControl;
    if (name == L"SequenceLabel") return new LabelControl;
    return nullptr;
  }
  void InitWindow() override {
    // True only if the controls already exist when InitWindow runs; a layout without a closebtn
    // leaves it false.
    initialised = FindControl(L"closebtn") != nullptr;
    // As the program's frames do: the layout draws the caption.
    SetWindowLongW(GetHWND(), GWL_STYLE, GetWindowLongW(GetHWND(), GWL_STYLE) & ~(WS_CAPTION | WS_MAXIMIZEBOX));
    // A layout without the showshadow attribute gets no shadow window, as the second condition is
    // then not evaluated.
    if (GetManager().FindCustomAttribute(L"showshadow") && shadow.Create(GetHWND(), &GetManager())) {
      shadow.SetSize(6);
      shadow.SetSharpness(10);
      shadow.SetDarkness(20);
      shadow.SetPosition(1, 1);
      shadow.SetColor(RGB(0x00, 0x3B, 0x76));
    }
  }
  void Notify(NotifyMsg& msg) override {
    // Focus and start-up notifications are left out of notes, since they would disturb the exact
    // comparisons in the tests.
    if (msg.type != L"setfocus" && msg.type != L"killfocus" && msg.type != L"windowinit") {
      notes.push_back(Utils::WideToUtf8(msg.type) + ":" +
                      Utils::WideToUtf8(msg.sender ? msg.sender->GetName() : L"") + ":" + std::to_string(msg.wParam));
    }
    // The base must see every notification, including the ones not noted: closing on a "closebtn"
    // click is its work.
    SkinWindow::Notify(msg);
  }
  LRESULT MessageFilter(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    // Recorded before the decision below, so a swallowed Escape still shows up in keys.
    if (msg == WM_KEYDOWN) keys.push_back(static_cast<int>(wParam));
    if (m_SwallowEscape && msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
      handled = true;
      return 0;
    }
    return SkinWindow::MessageFilter(msg, wParam, lParam, handled);
  }
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    // Lets a test run code from inside message handling, for example within a modal loop. With no
    // callback set the message goes to the base.
    if (msg == WM_USER + 7 && onProbe) {
      onProbe();
      handled = true;
      return 0;
    }
    return SkinWindow::HandleCustomMessage(msg, wParam, lParam, handled);
  }

  bool initialised = false;
  std::vector<std::string> notes;
  std::vector<int> keys;
  std::function<void()> onProbe;
  WindowShadow shadow;

 private:
  std::wstring m_Layout;
  bool m_SwallowEscape;
};

class SkinWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetInstance(GetModuleHandleW(nullptr));
    SetArchiveType(kArchiveType7z);
    ASSERT_TRUE(WindowShadow::Initialize(GetModuleHandleW(nullptr)));
  }
};

// Gives client coordinates. Callers that need a screen point add the window's corner, which works
// because the client area fills the whole window.
POINT Centre(const Control* c) {
  const Rect& r = c->GetPos();
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Nothing happens until the messages are pumped. The move comes first so that the pointer is on
// the control before the press.
void PostClick(HWND wnd, POINT pt) {
  const LPARAM at = MAKELPARAM(pt.x, pt.y);
  PostMessageW(wnd, WM_MOUSEMOVE, 0, at);
  PostMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(wnd, WM_LBUTTONUP, 0, at);
}

// The steps share one window and build on each other, so their order matters: notes is cleared
// between steps, and the last step destroys the window.
TEST_F(SkinWindowTest, BuildsFromTheLayoutPaintsAndRoutesClicks) {
  TestWindow w(L"MainWnd.xml");
  ASSERT_NE(w.Create(nullptr, L"ZelvanPDF编辑器", WS_POPUP | WS_VISIBLE | WS_MINIMIZEBOX, 0), nullptr);
  EXPECT_TRUE(w.initialised);
  w.CenterWindow();
  RECT rc;
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.right - rc.left, 600);
  EXPECT_EQ(rc.bottom - rc.top, 400);
  MONITORINFO mi = {};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi);
  // On a work area 1000 wide, the left edge belongs 200 from its start.
  EXPECT_EQ(rc.left - mi.rcWork.left, (mi.rcWork.right - mi.rcWork.left - 600) / 2);
  // Rounded corners come from a window region.
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  // GetWindowRgn returns ERROR for a window without a region, and it copies into an existing
  // region, hence the empty one made above.
  EXPECT_NE(GetWindowRgn(w, rgn), ERROR);
  DeleteObject(rgn);

  // The caption band drags the window except over buttons.
  Control* close = w.FindControl(L"closebtn");
  ASSERT_NE(close, nullptr);
  const POINT closeAt = Centre(close);
  // WM_NCHITTEST takes screen coordinates, so each client point is offset by the window's corner.
  EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(rc.left + 300, rc.top + 10)), HTCAPTION);
  EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(rc.left + closeAt.x, rc.top + closeAt.y)), HTCLIENT);
  EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(rc.left + 300, rc.top + 100)), HTCLIENT);

  // Paint into a bitmap and compare with the page background from the archive.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 600, 400);
  HGDIOBJ old = SelectObject(mem, bmp);
  SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
  const Image* bg = w.GetManager().Images().Get(L"res\\mainWnd\\bg1.png");
  ASSERT_NE(bg, nullptr);
  // Pixels are stored row by row, 600 to a row: x 20, y 50 is index 30020, the same point GetPixel
  // reads below.
  const uint32_t expect = bg->pixels[50 * 600 + 20];
  const COLORREF got = GetPixel(mem, 20, 50);
  // The image keeps red in bits 16 to 23 while COLORREF has it lowest, so channels are compared
  // one at a time, with 2 steps of leeway for rounding.
  EXPECT_NEAR(GetRValue(got), (expect >> 16) & 0xFF, 2);
  EXPECT_NEAR(GetGValue(got), (expect >> 8) & 0xFF, 2);
  EXPECT_NEAR(GetBValue(got), expect & 0xFF, 2);
  // The old bitmap goes back first, because a bitmap still selected into a device context cannot
  // be deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  // Posted mouse messages: a press and release on a button reach the notify hook.
  Control* custom = w.FindControl(L"customeBtn");
  ASSERT_NE(custom, nullptr);
  PostClick(w, Centre(custom));
  ASSERT_TRUE(PumpUntil([&] { return !w.notes.empty(); }));
  EXPECT_EQ(w.notes, (std::vector<std::string>{"click:customeBtn:0"}));

  // Real input: move the pointer there and click with SendInput.
  w.notes.clear();
  SetForegroundWindow(w);
  Control* treaty = w.FindControl(L"treatyCb");
  const POINT at = Centre(treaty);
  SetCursorPos(rc.left + at.x, rc.top + at.y);
  INPUT in[2] = {};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ASSERT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
  // Clicking a check box gives two notifications, so waiting for just one could compare too early.
  ASSERT_TRUE(PumpUntil([&] { return w.notes.size() >= 2; }));
  EXPECT_EQ(w.notes, (std::vector<std::string>{"selectchanged:treatyCb:0", "click:treatyCb:0"}));

  // A control timer arrives as a "timer" notification with its id.
  w.notes.clear();
  ASSERT_TRUE(w.SetTimer(w.FindControl(L"defaultInstallBtn"), 2100, 10));
  ASSERT_TRUE(PumpUntil([&] { return !w.notes.empty(); }));
  // Only the first entry is compared, as a 10 ms timer may fire again before the pump returns.
  EXPECT_EQ(w.notes[0], "timer:defaultInstallBtn:2100");
  w.KillTimer(w.FindControl(L"defaultInstallBtn"), 2100);

  // The shadow sits around the window: size 6 + sharpness 10 + 1 beyond each edge, moved by 1,1.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.shadow.GetHWND()) != FALSE; }));
  GetWindowRect(w, &rc);
  const RECT sr = w.shadow.GetRect();
  // With the window's left edge at 100 and its right at 700, the shadow runs from 100 + 1 - 17 =
  // 84 to 700 + 1 + 17 = 718.
  EXPECT_EQ(sr.left, rc.left + 1 - 17);
  EXPECT_EQ(sr.top, rc.top + 1 - 17);
  EXPECT_EQ(sr.right, rc.right + 1 + 17);
  EXPECT_EQ(sr.bottom, rc.bottom + 1 + 17);
  // It is drawn around the window, never over it.
  RECT top, overlap;
  // GetRect spans the whole shadow, while the window behind GetHWND is just the strip above the
  // main window, ending where that begins.
  GetWindowRect(w.shadow.GetHWND(), &top);
  EXPECT_EQ(top.bottom, rc.top);
  EXPECT_FALSE(IntersectRect(&overlap, &top, &rc));

  // The folder field is a native edit child that shows only with its page.
  auto* tabs = static_cast<TabLayout*>(w.FindControl(L"mainTabLt")->GetInterface(L"TabLayout"));
  auto* edit = static_cast<EditControl*>(w.FindControl(L"installDirEdit")->GetInterface(L"Edit"));
  ASSERT_NE(edit, nullptr);
  // The text is set while the field's page is hidden and must turn up once the page is shown.
  edit->SetText(L"C:\\Program Files (x86)\\ZelvanPDF");
  tabs->SelectItem(1);
  UpdateWindow(w);
  HWND child = FindWindowExW(w, nullptr, L"EDIT", nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(edit->GetText(), L"C:\\Program Files (x86)\\ZelvanPDF");
  // Changes the text from the native side, so GetText has to follow the child and not return what
  // SetText stored.
  SetWindowTextW(child, L"D:\\Apps");
  EXPECT_EQ(edit->GetText(), L"D:\\Apps");

  // Keys typed into the child still pass the window's key filter.
  PostMessageW(child, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(PumpUntil([&] { return !w.keys.empty(); }));
  EXPECT_EQ(w.keys[0], VK_RETURN);
  EXPECT_TRUE(IsWindow(w));
  tabs->SelectItem(0);
  EXPECT_FALSE(IsWindowVisible(child));

  // The default click handling: "closebtn" closes the window.
  PostClick(w, closeAt);
  // The handle is kept while the click is still waiting in the queue, so the wait does not depend
  // on what the object holds after closing.
  HWND wnd = w.GetHWND();
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(wnd); }));
  EXPECT_EQ(w.GetCloseCode(), static_cast<UINT>(IDCANCEL));
  EXPECT_FALSE(IsWindow(w.shadow.GetHWND()));
}

// A new window's picture comes before its shadow's: nothing of the shadow shows while
// the window is created, shown and placed, nor in its first paint, only once the
// thread's queue has been handled after it.
TEST_F(SkinWindowTest, ShadowShowsAfterTheWindowsFirstPaint) {
  TestWindow w(L"MainWnd.xml");
  ASSERT_NE(w.Create(nullptr, L"ZelvanPDF编辑器", WS_POPUP | WS_VISIBLE | WS_MINIMIZEBOX, 0), nullptr);
  ASSERT_NE(w.shadow.GetHWND(), nullptr);
  w.CenterWindow();
  EXPECT_FALSE(IsWindowVisible(w.shadow.GetHWND()));
  UpdateWindow(w);
  EXPECT_FALSE(IsWindowVisible(w.shadow.GetHWND()));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.shadow.GetHWND()) != FALSE; }));
  const RECT sr = w.shadow.GetRect();
  EXPECT_GT(sr.right - sr.left, 0);
}

TEST_F(SkinWindowTest, ModalLoopDisablesTheOwnerUntilTheDialogIsGone) {
  TestWindow owner(L"MainWnd.xml");
  ASSERT_NE(owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0), nullptr);
  owner.CenterWindow();

  TestWindow dialog(L"MessageBox1Wnd.xml");
  ASSERT_NE(dialog.Create(owner, L"消息框", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
  dialog.CenterWindow();
  RECT o, d;
  GetWindowRect(owner, &o);
  GetWindowRect(dialog, &d);
  EXPECT_EQ(d.right - d.left, 360);
  EXPECT_EQ(d.bottom - d.top, 170);
  RECT client;  // a framed style still gives the whole window to the layout
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 360);
  EXPECT_EQ(client.bottom, 170);
  EXPECT_EQ(d.left - o.left, (600 - 360) / 2);  // centred over the owner
  EXPECT_EQ(d.top - o.top, (400 - 170) / 2);

  // Starts as TRUE, so the check below also fails if the probe never runs.
  BOOL ownerEnabledInside = TRUE;
  dialog.onProbe = [&] {
    ownerEnabledInside = IsWindowEnabled(owner);
    dialog.Close(5);
  };
  // The message waits in the queue until ShowModal pumps it, so the probe runs inside the modal
  // loop, and its Close(5) supplies the result.
  dialog.PostMessage(WM_USER + 7);
  EXPECT_EQ(dialog.ShowModal(), 5u);
  EXPECT_FALSE(ownerEnabledInside);
  EXPECT_FALSE(IsWindow(dialog.GetHWND()));
  EXPECT_TRUE(IsWindowEnabled(owner));
  // Nothing in this test closes the owner, so it is destroyed here, before its object goes out of
  // scope.
  DestroyWindow(owner);
}

TEST_F(SkinWindowTest, EscapeGoesThroughTheKeyFilter) {
  struct Case {
    const char* what;
    bool swallow;
    UINT expect;
  } cases[] = {
      {"default filter closes", false, static_cast<UINT>(IDCANCEL)},
      {"a filter that swallows Escape keeps the window", true, 9u},
  };
  // Posted messages arrive in order. By default Escape closes the dialog with IDCANCEL before the
  // probe counts; when it is swallowed, Enter changes nothing and the probe ends the loop with 9.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow dialog(L"exitTipWnd.xml", c.swallow);
    ASSERT_NE(dialog.Create(nullptr, L"消息框", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0), nullptr);
    dialog.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    dialog.PostMessage(WM_KEYDOWN, VK_RETURN, 0);  // Enter never closes
    // Still open after both keys: the probe closes it with its own code.
    dialog.PostMessage(WM_USER + 7);
    // Setting the callback after posting is fine, as nothing is dispatched before ShowModal.
    dialog.onProbe = [&] { dialog.Close(9); };
    EXPECT_EQ(dialog.ShowModal(), c.expect);
    EXPECT_EQ(dialog.keys.front(), VK_ESCAPE);
  }
}

}  // namespace
}  // namespace zvui

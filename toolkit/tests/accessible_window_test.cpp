// The accessibility tree of real skinned windows as a screen reader reads it: through
// the system's accessibility library, in-process, with the real skin (resource 147).
#include <gtest/gtest.h>

#include <windows.h>
#include <oleacc.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/core/accessibility.h"
#include "toolkit/core/resources.h"
#include "toolkit/win32/skin_window.h"
#include "toolkit/win32/toolkit_win.h"
#include "base/text.h"

namespace zvui {
namespace {

// Runs this thread's message loop until done() holds or more than ms milliseconds pass, and
// returns false on timeout. done() is tested before any message is taken, so a condition that
// already holds dispatches nothing. With a condition that stays false it serves as a fixed period
// of pumping, and those callers ignore the result.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 2000) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (!done()) {
    // The unsigned difference stays right when the tick count wraps past zero.
    if (GetTickCount() - start > ms) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The toolkit gets each message first; one it takes must not be translated and dispatched a
      // second time here.
      if (SkinWindow::TranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Sleeps until input arrives, but for 10 ms at most, so done() is tested again even when the
    // queue stays empty.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

class Window : public SkinWindow {
 public:
  explicit Window(std::wstring layout) : m_Layout(std::move(layout)) {}
  const wchar_t* GetWindowClassName() const override { return L"ZvAccessibleTestWindow"; }
  std::wstring GetSkinFile() override { return m_Layout; }
  int GetResourceType() const override { return kResourceZipResource; }
  int GetResourceId() const override { return 147; }
  // Supplies stock controls for two element names that the skin's layouts use; for other names
  // null is returned.
  Control* CreateControl(const std::wstring& name) override {
    if (name == L"SequenceButton") return new ButtonControl;
    if (name == L"SequenceLabel") return new LabelControl;
    return nullptr;
  }
  // Keeps the sender's name in click order; there is no call to the base class, so a test sees the
  // click only through this list.
  void OnClick(NotifyMsg& msg) override { clicks.push_back(Utils::WideToUtf8(msg.sender->GetName())); }
  std::vector<std::string> clicks;

 private:
  std::wstring m_Layout;
};

// The reader's side of the library, resolved as a reader loads it (the test imports
// only what every Windows program may).
struct ReaderApi {
  HRESULT(WINAPI* fromWindow)(HWND, DWORD, REFIID, void**) = nullptr;
  HRESULT(WINAPI* children)(IAccessible*, LONG, LONG, VARIANT*, LONG*) = nullptr;
  void(WINAPI* freeString)(BSTR) = nullptr;
  UINT(WINAPI* stringLen)(BSTR) = nullptr;
  HRESULT(WINAPI* clear)(VARIANT*) = nullptr;
  // The libraries are not freed, so the resolved pointers stay valid until the process ends. If a
  // library fails to load, its handle is null and each of its functions is reported by Resolve.
  ReaderApi() {
    HMODULE acc = LoadLibraryW(L"oleacc.dll"), aut = LoadLibraryW(L"oleaut32.dll");
    Resolve(acc, "AccessibleObjectFromWindow", &fromWindow);
    Resolve(acc, "AccessibleChildren", &children);
    Resolve(aut, "SysFreeString", &freeString);
    Resolve(aut, "SysStringLen", &stringLen);
    Resolve(aut, "VariantClear", &clear);
  }
  // Fn is deduced from the field, so the field's declaration has to match the exported function
  // exactly, calling convention included; the cast hides a mismatch from the compiler.
  template <class Fn>
  static void Resolve(HMODULE m, const char* name, Fn* fn) {
    *fn = m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name))) : nullptr;
    EXPECT_NE(*fn, nullptr) << name;
  }
};
// Built on first use, so a function that cannot be resolved is reported in the test that first
// needs the table.
const ReaderApi& Api() {
  static const ReaderApi api;
  return api;
}
// From here on the usual API names go through the resolved pointers. The macros have to follow the
// system headers, or they would rewrite the declarations there.
#define AccessibleObjectFromWindow Api().fromWindow
#define AccessibleChildren Api().children
#define SysFreeString Api().freeString
#define SysStringLen Api().stringLen
#define VariantClear Api().clear
const IID kIIDAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// What one child reported. A field keeps its default when the query for it fails, so a missing
// role shows up as 0 in the comparison.
struct Node {
  LONG role = 0;
  std::string name;
  LONG state = 0;
  RECT location = {};
};

// Takes ownership of the string and frees it, so the caller must not use s afterwards. Null gives
// an empty string.
std::string Narrow(BSTR s) {
  std::string out = s ? Utils::WideToUtf8(std::wstring(s, SysStringLen(s))) : std::string();
  SysFreeString(s);
  return out;
}

// Returns a reference that the caller must release, or null when the window gives no accessible
// object.
IAccessible* ClientObject(HWND wnd) {
  IAccessible* acc = nullptr;
  if (FAILED(AccessibleObjectFromWindow(wnd, static_cast<DWORD>(OBJID_CLIENT), kIIDAccessible,
                                        reinterpret_cast<void**>(&acc))))
    return nullptr;
  return acc;
}

// The children as AccessibleChildren gives them, each read through the parent object.
std::vector<Node> Walk(IAccessible* acc) {
  std::vector<Node> nodes;
  LONG count = 0;
  // A failed call and a window without children both give an empty list; callers notice through
  // the size they expect.
  if (FAILED(acc->get_accChildCount(&count)) || count <= 0) return nodes;
  std::vector<VARIANT> children(static_cast<size_t>(count));
  LONG got = 0;
  if (FAILED(AccessibleChildren(acc, 0, count, children.data(), &got))) return nodes;
  // Only the first got entries were filled in, which can be fewer than count.
  for (LONG i = 0; i < got; ++i) {
    VARIANT& child = children[static_cast<size_t>(i)];
    // The expectation does not stop the loop, so an entry of another type is still read and
    // cleared below.
    EXPECT_EQ(child.vt, VT_I4) << "children are simple elements";
    Node n;
    VARIANT v;
    // v starts uninitialised, so the success check has to come before its fields are read.
    if (SUCCEEDED(acc->get_accRole(child, &v)) && v.vt == VT_I4) n.role = v.lVal;
    if (SUCCEEDED(acc->get_accState(child, &v)) && v.vt == VT_I4) n.state = v.lVal;
    // Preset to null so that a failed get_accName reads as an empty name.
    BSTR name = nullptr;
    acc->get_accName(child, &name);
    n.name = Narrow(name);
    long x = 0, y = 0, cx = 0, cy = 0;
    acc->accLocation(&x, &y, &cx, &cy, child);
    // accLocation gives a width and a height, while RECT wants edges: x = 10 with cx = 30 becomes
    // left 10, right 40.
    n.location = RECT{x, y, x + cx, y + cy};
    nodes.push_back(n);
    VariantClear(&child);
  }
  return nodes;
}

// One expected child. The state holds only bits from kMask, since the others are removed before
// comparing.
struct Row {
  LONG role;
  const char* name;
  LONG state;
};

// The state bits that the tables speak for. Others are ignored: the closed combo box also reports
// itself as collapsed, yet its row lists only F.
const LONG kMask = STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_CHECKED | STATE_SYSTEM_UNAVAILABLE;

// Compares the children with the rows one by one, so the order of the rows matters. A fatal
// assertion in here leaves only this helper, and the calling test goes on.
void ExpectTree(HWND wnd, const std::vector<Row>& rows) {
  IAccessible* acc = ClientObject(wnd);
  ASSERT_NE(acc, nullptr);
  const std::vector<Node> nodes = Walk(acc);
  // Released before the size is asserted, because that assertion may return early.
  acc->Release();
  ASSERT_EQ(nodes.size(), rows.size());
  RECT window;
  GetWindowRect(wnd, &window);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(nodes[i].role, rows[i].role);
    EXPECT_EQ(nodes[i].name, rows[i].name);
    EXPECT_EQ(nodes[i].state & kMask, rows[i].state);
    // Screen coordinates, inside the window.
    RECT inside;
    // A location lies inside the window when cutting it to the window changes nothing. With a
    // window from 0 to 400, a control from 390 to 410 is cut to 390 to 400 and fails the second
    // check; an empty location fails the first.
    EXPECT_TRUE(IntersectRect(&inside, &nodes[i].location, &window));
    EXPECT_TRUE(EqualRect(&inside, &nodes[i].location));
  }
}

class AccessibleWindowTest : public ::testing::Test {
 protected:
  // Instance and archive type are set once, before the suite creates its first window.
  static void SetUpTestSuite() {
    SetInstance(GetModuleHandleW(nullptr));
    SetArchiveType(kArchiveType7z);
  }
  // COM is set up and torn down around each test, so interface pointers have to be released within
  // the test body.
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }
};

// Short for the tables: a row with F alone also demands that the focused, checked and unavailable
// bits are clear.
constexpr LONG F = STATE_SYSTEM_FOCUSABLE;

// One main window is switched by hand through its three pages, as the plain test window has no
// installer logic to do it; then each dialog layout gets a window of its own.
TEST_F(AccessibleWindowTest, EveryPageAndDialogReadsAsTheTable) {
  Window main(L"MainWnd.xml");
  ASSERT_NE(main.Create(nullptr, L"ZelvanPDF编辑器", WS_POPUP | WS_VISIBLE, 0), nullptr);
  // Gives the messages that follow creation 100 ms to run; the timeout is the expected result.
  PumpUntil([] { return false; }, 100);
  main.FindControl(L"backBtn")->SetVisible(false);
  ExpectTree(main, {
                       {ROLE_SYSTEM_PUSHBUTTON, "最小化", F},
                       {ROLE_SYSTEM_PUSHBUTTON, "关闭", F},
                       {ROLE_SYSTEM_GRAPHIC, "ZelvanPDF编辑器", 0},
                       {ROLE_SYSTEM_PUSHBUTTON, "立即安装", F},
                       {ROLE_SYSTEM_CHECKBUTTON, "已同意用户许可协议", F | STATE_SYSTEM_CHECKED},
                       {ROLE_SYSTEM_LINK, "《用户许可协议》", F},
                       {ROLE_SYSTEM_COMBOBOX, "语言 / Language", F},
                       {ROLE_SYSTEM_PUSHBUTTON, "自定义安装", F},
                   });
  auto* tabs = static_cast<TabLayout*>(main.FindControl(L"mainTabLt")->GetInterface(L"TabLayout"));
  tabs->SelectItem(1, true);
  // The title area has tabs of its own, which do not follow the page tabs here and are switched
  // separately.
  static_cast<TabLayout*>(main.FindControl(L"titleTabLt")->GetInterface(L"TabLayout"))->SelectItem(1, true);
  main.FindControl(L"backBtn")->SetVisible(true);
  // Puts the focus where the next table expects the only focused row.
  main.FindControl(L"installDirEdit")->SetFocus();
  // ExpectTree pumps no messages, so the layout is brought up to date before the locations are
  // read.
  main.GetManager().Layout();
  ExpectTree(main, {
                       {ROLE_SYSTEM_PUSHBUTTON, "返回", F},
                       {ROLE_SYSTEM_PUSHBUTTON, "最小化", F},
                       {ROLE_SYSTEM_PUSHBUTTON, "关闭", F},
                       {ROLE_SYSTEM_GRAPHIC, "ZelvanPDF编辑器", 0},
                       {ROLE_SYSTEM_STATICTEXT, "安装路径：", 0},
                       {ROLE_SYSTEM_TEXT, "安装路径", F | STATE_SYSTEM_FOCUSED},
                       {ROLE_SYSTEM_PUSHBUTTON, "更改目录", F},
                       {ROLE_SYSTEM_STATICTEXT, "其他选项：", 0},
                       {ROLE_SYSTEM_CHECKBUTTON, "创建桌面快捷方式", F | STATE_SYSTEM_CHECKED},
                       {ROLE_SYSTEM_CHECKBUTTON, "添加到快速启动栏", F | STATE_SYSTEM_CHECKED},
                       {ROLE_SYSTEM_PUSHBUTTON, "立即安装", F},
                   });
  tabs->SelectItem(2, true);
  // With the title group and the back button hidden, only the two rows of the progress page
  // remain.
  main.FindControl(L"titleGrpCtn")->SetVisible(false);
  main.FindControl(L"backBtn")->SetVisible(false);
  main.GetManager().Layout();
  ExpectTree(main, {
                       {ROLE_SYSTEM_STATICTEXT, "正在安装中:0%，请稍候...", 0},
                       {ROLE_SYSTEM_PROGRESSBAR, "安装进度", 0},
                   });
  DestroyWindow(main);

  // A layout and the children it should show. No text is set by the test, so CAPTION and TEXT are
  // expected as they come with the layouts.
  struct Dialog {
    const wchar_t* layout;
    std::vector<Row> rows;
  } dialogs[] = {
      {L"ExitTipWnd.xml",
       {{ROLE_SYSTEM_STATICTEXT, "温馨提示", 0},
        {ROLE_SYSTEM_PUSHBUTTON, "关闭", F},
        {ROLE_SYSTEM_GRAPHIC, "", 0},
        {ROLE_SYSTEM_STATICTEXT, "您确定要退出安装吗？", 0},
        {ROLE_SYSTEM_PUSHBUTTON, "是", F},
        {ROLE_SYSTEM_PUSHBUTTON, "否", F}}},
      {L"MessageBox1Wnd.xml",
       {{ROLE_SYSTEM_STATICTEXT, "CAPTION", 0},
        {ROLE_SYSTEM_PUSHBUTTON, "关闭", F},
        {ROLE_SYSTEM_STATICTEXT, "TEXT", 0},
        {ROLE_SYSTEM_PUSHBUTTON, "知道了", F}}},
      {L"MessageBox2Wnd.xml",
       {{ROLE_SYSTEM_STATICTEXT, "CAPTION", 0}, {ROLE_SYSTEM_PUSHBUTTON, "关闭", F}, {ROLE_SYSTEM_STATICTEXT, "TEXT", 0}}},
  };
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(Utils::WideToUtf8(d.layout));
    Window w(d.layout);
    ASSERT_NE(w.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0), nullptr);
    w.GetManager().Layout();
    ExpectTree(w, d.rows);
    // Destroys the system window while its C++ object is still alive; w goes out of scope only
    // after this.
    DestroyWindow(w);
  }
}

// The window object lives on the heap so that it can be deleted while the test still holds the
// accessible object, which must then answer with an error instead of reaching for the window.
TEST_F(AccessibleWindowTest, DefaultActionClicksAndAGoneWindowIsNotConnected) {
  auto* w = new Window(L"ExitTipWnd.xml");
  ASSERT_NE(w->Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0), nullptr);
  w->GetManager().Layout();
  // Copied now because the handle is needed on its own, apart from the object deleted later.
  HWND wnd = *w;
  IAccessible* acc = ClientObject(wnd);
  ASSERT_NE(acc, nullptr);
  VARIANT ok;
  ok.vt = VT_I4;
  // Child ids count from 1, so 5 is the fifth row of the ExitTipWnd.xml table above.
  ok.lVal = 5;  // "是"
  BSTR action = nullptr;
  ASSERT_EQ(acc->get_accDefaultAction(ok, &action), S_OK);
  EXPECT_EQ(Narrow(action), "按下");
  EXPECT_EQ(acc->accDoDefaultAction(ok), S_OK);
  // Pumps until the click is recorded, so the test does not depend on the action clicking before
  // it returns.
  EXPECT_TRUE(PumpUntil([w] { return !w->clicks.empty(); }));
  EXPECT_EQ(w->clicks, (std::vector<std::string>{"okBtn"}));
  VARIANT text = ok;
  text.lVal = 4;  // static text has no action
  EXPECT_EQ(acc->accDoDefaultAction(text), static_cast<HRESULT>(DISP_E_MEMBERNOTFOUND));

  DestroyWindow(wnd);
  delete w;
  LONG count = 0;
  EXPECT_EQ(acc->get_accChildCount(&count), static_cast<HRESULT>(CO_E_OBJNOTCONNECTED));
  BSTR name = nullptr;
  EXPECT_EQ(acc->get_accName(ok, &name), static_cast<HRESULT>(CO_E_OBJNOTCONNECTED));
  EXPECT_EQ(acc->accDoDefaultAction(ok), static_cast<HRESULT>(CO_E_OBJNOTCONNECTED));
  // The test's reference outlives the window and still has to be given back.
  acc->Release();
}

TEST_F(AccessibleWindowTest, LocationsAndHitTestsAreInScreenPixelsAtTheWindowsScale) {
  Window w(L"ExitTipWnd.xml");
  ASSERT_NE(w.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0), nullptr);
  RECT rc;
  GetWindowRect(w, &rc);
  // Keeps the window's corner, so only the size and the scale change.
  RECT suggested = {rc.left, rc.top, rc.left + 800, rc.top + 360};
  // 192 DPI is twice the base of 96, which makes one layout unit two pixels in the checks below.
  SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  // Read again, since handling the message may have moved or resized the window.
  GetWindowRect(w, &rc);
  IAccessible* acc = ClientObject(w);
  ASSERT_NE(acc, nullptr);
  const std::vector<Node> nodes = Walk(acc);
  // The same children straight from the toolkit, in layout units, to be paired by index with what
  // the reader got in pixels.
  const std::vector<AccItem> items = AccessibleItems(w.GetManager());
  ASSERT_EQ(nodes.size(), items.size());
  ASSERT_FALSE(items.empty());
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(nodes[i].name);
    const Rect& r = items[i].rect;  // layout units
    // With the window's left edge at 100 and the control's at 10, the reader should get 100 + 2 *
    // 10 = 120.
    EXPECT_EQ(nodes[i].location.left, rc.left + 2 * r.left);
    EXPECT_EQ(nodes[i].location.top, rc.top + 2 * r.top);
    EXPECT_EQ(nodes[i].location.right, rc.left + 2 * r.right);
    EXPECT_EQ(nodes[i].location.bottom, rc.top + 2 * r.bottom);
    // A point in the right half of the control, outside its 96-DPI rectangle there.
    VARIANT hit;
    // Right and bottom are exclusive, so one pixel is taken off each. With the window at 100,100
    // and a control ending at 50,20 the point is 199,139.
    ASSERT_EQ(acc->accHitTest(rc.left + 2 * r.right - 1, rc.top + 2 * r.bottom - 1, &hit), S_OK);
    EXPECT_EQ(hit.vt, VT_I4);
    // The item at index 0 has child id 1.
    EXPECT_EQ(hit.lVal, static_cast<LONG>(i) + 1);
  }
  acc->Release();
}

// Global because the hook's callback receives no pointer of the caller's; a test clears it before
// setting its hook.
std::vector<LONG> g_focusEvents;
// The window whose events are kept, shared by both callbacks; set it before hooking.
HWND g_watched = nullptr;
void CALLBACK OnFocusEvent(HWINEVENTHOOK, DWORD event, HWND wnd, LONG object, LONG child, DWORD, DWORD) {
  // The hook covers the whole process, so events of other windows and of objects other than the
  // client area are dropped here.
  if (event == EVENT_OBJECT_FOCUS && wnd == g_watched && object == OBJID_CLIENT) g_focusEvents.push_back(child);
}

// Sends real input, which goes to whichever window has the keyboard, so the tests first bring
// theirs to the foreground. Shift is pressed before the key and released after it, all in one
// batch.
void PressKey(WORD key, bool shift = false) {
  std::vector<INPUT> in;
  const auto add = [&in](WORD vk, bool up) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  };
  if (shift) add(VK_SHIFT, false);
  add(key, false);
  add(key, true);
  if (shift) add(VK_SHIFT, true);
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

TEST_F(AccessibleWindowTest, TabSendsFocusEventsAndSpaceClicks) {
  Window w(L"ExitTipWnd.xml");
  ASSERT_NE(w.Create(nullptr, L"", WS_POPUP | WS_VISIBLE, 0), nullptr);
  SetForegroundWindow(w);
  SetFocus(w);
  // The result is not checked; without the foreground the key presses miss the window and the
  // expectations below fail.
  PumpUntil([&w] { return GetForegroundWindow() == w.GetHWND(); });
  g_focusEvents.clear();
  g_watched = w;
  // An out-of-context hook delivers its events through this thread's message loop, so they arrive
  // only while PumpUntil runs.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, OnFocusEvent,
                                       GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  PressKey(VK_TAB);
  PressKey(VK_TAB);
  PressKey(VK_TAB, true);
  EXPECT_TRUE(PumpUntil([] { return g_focusEvents.size() >= 3; }));
  // 5 = "是", 6 = "否": the default button first, then back to it.
  EXPECT_EQ(g_focusEvents, (std::vector<LONG>{5, 6, 5}));
  EXPECT_TRUE(w.GetManager().IsFocusMarkShown());
  // Shift+Tab left the focus on child 5, so Space should click that button.
  PressKey(VK_SPACE);
  EXPECT_TRUE(PumpUntil([&w] { return !w.clicks.empty(); }));
  EXPECT_EQ(w.clicks, (std::vector<std::string>{"okBtn"}));
  UnhookWinEvent(hook);
  DestroyWindow(w);
}

// Pairs of event and child id, in the order of arrival.
std::vector<std::pair<DWORD, LONG>> g_comboEvents;
void CALLBACK OnComboEvent(HWINEVENTHOOK, DWORD event, HWND wnd, LONG object, LONG child, DWORD, DWORD) {
  // Keeps the event kind as well, since this hook covers a range of events and not just focus
  // changes.
  if (wnd == g_watched && object == OBJID_CLIENT) g_comboEvents.push_back({event, child});
}

void PressAlt(WORD key) {
  // Zeroed flags mean a key press, so only the last two entries need the release flag: Alt down,
  // key down, key up, Alt up.
  INPUT in[4] = {};
  for (INPUT& i : in) i.type = INPUT_KEYBOARD;
  in[0].ki.wVk = VK_MENU;
  in[1].ki.wVk = key;
  in[2].ki.wVk = key;
  in[2].ki.dwFlags = KEYEVENTF_KEYUP;
  in[3].ki.wVk = VK_MENU;
  in[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, in, sizeof(INPUT));
}

// The language selector as a reader sees it through real keys: Alt+Down opens the list,
// whose items appear as list items after the other children with the hot one focused;
// Enter takes the hot item; Escape closes an open list and leaves the window open.
TEST_F(AccessibleWindowTest, ComboListOpensByKeysAndReadsAsListItems) {
  Window w(L"MainWnd.xml");
  ASSERT_NE(w.Create(nullptr, L"ZelvanPDF编辑器", WS_POPUP | WS_VISIBLE, 0), nullptr);
  SetForegroundWindow(w);
  SetFocus(w);
  PumpUntil([&w] { return GetForegroundWindow() == w.GetHWND(); });
  // Hidden so that the combo box is child 7, as in the first table above.
  w.FindControl(L"backBtn")->SetVisible(false);
  auto* combo = static_cast<ComboControl*>(w.FindControl(L"languageCombo")->GetInterface(L"Combo"));
  ASSERT_NE(combo, nullptr);
  combo->SetFocus();
  g_watched = w;
  g_comboEvents.clear();
  // The range runs from focus to value change and so takes in the state changes between them,
  // which are checked at the end.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, OnComboEvent,
                                       GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  IAccessible* acc = ClientObject(w);
  ASSERT_NE(acc, nullptr);
  VARIANT self;
  self.vt = VT_I4;
  self.lVal = 7;  // the combo box, after the title bar, the logo, the button and the terms
  BSTR value = nullptr;
  ASSERT_EQ(acc->get_accValue(self, &value), S_OK);
  EXPECT_EQ(Narrow(value), "English");
  VARIANT state;
  ASSERT_EQ(acc->get_accState(self, &state), S_OK);
  EXPECT_EQ(state.lVal & (STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_EXPANDED), STATE_SYSTEM_COLLAPSED);

  PressAlt(VK_DOWN);
  // Injected keys are handled only while pumping, so each step waits for its effect before the
  // next key is sent.
  ASSERT_TRUE(PumpUntil([combo] { return combo->IsDropped(); }));
  PressKey(VK_DOWN);
  // The list opens with the selected item 0 hot, and Down moves it to 1 without selecting it yet.
  ASSERT_TRUE(PumpUntil([combo] { return combo->GetHotItem() == 1; }));
  ASSERT_EQ(acc->get_accState(self, &state), S_OK);
  EXPECT_EQ(state.lVal & (STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_EXPANDED), STATE_SYSTEM_EXPANDED);
  const std::vector<Node> open = Walk(acc);
  // Eight children as in the closed window, plus three list items.
  ASSERT_EQ(open.size(), 11u);
  const char* const names[] = {"English", "简体中文", "繁體中文"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    // The items sit at indexes 8 to 10, which are child ids 9 to 11.
    const Node& n = open[8 + i];
    EXPECT_EQ(n.role, ROLE_SYSTEM_LISTITEM);
    EXPECT_EQ(n.name, names[i]);
    EXPECT_EQ((n.state & STATE_SYSTEM_SELECTED) != 0, i == 1);
    EXPECT_EQ((n.state & STATE_SYSTEM_FOCUSED) != 0, i == 1);
  }
  VARIANT focus;
  ASSERT_EQ(acc->get_accFocus(&focus), S_OK);
  EXPECT_EQ(focus.lVal, 10);  // "简体中文"
  PressKey(VK_RETURN);
  ASSERT_TRUE(PumpUntil([combo] { return !combo->IsDropped(); }));
  EXPECT_EQ(combo->GetCurSel(), 1);
  ASSERT_EQ(acc->get_accValue(self, &value), S_OK);
  EXPECT_EQ(Narrow(value), "简体中文");
  // The list items are gone from the tree once the list is closed.
  EXPECT_EQ(Walk(acc).size(), 8u);
  // What a reader heard: the list opened on the selected item, the focus moved to the
  // next one, then back to the box, whose value changed.
  PumpUntil([] { return false; }, 100);
  // Tells only whether an event came at all; order and repeats are not checked, and other events
  // in the range do no harm.
  const auto heard = [](DWORD event, LONG child) {
    for (const auto& e : g_comboEvents)
      if (e.first == event && e.second == child) return true;
    return false;
  };
  EXPECT_TRUE(heard(EVENT_OBJECT_STATECHANGE, 7));
  EXPECT_TRUE(heard(EVENT_OBJECT_FOCUS, 9));
  EXPECT_TRUE(heard(EVENT_OBJECT_FOCUS, 10));
  EXPECT_TRUE(heard(EVENT_OBJECT_FOCUS, 7));
  EXPECT_TRUE(heard(EVENT_OBJECT_VALUECHANGE, 7));

  // Escape closes the open list without a change; the window's own Escape (which closes
  // this plain window) waits for the next press.
  PressKey(VK_F4);
  ASSERT_TRUE(PumpUntil([combo] { return combo->IsDropped(); }));
  // Moves the hot item from 1 to 0, so that Escape has a change to discard.
  PressKey(VK_UP);
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([combo] { return !combo->IsDropped(); }));
  // Leaves time for a close of the window to take effect, if Escape had wrongly caused one, before
  // it is looked for.
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(combo->GetCurSel(), 1);
  UnhookWinEvent(hook);
  acc->Release();
  DestroyWindow(w);
}

}  // namespace
}  // namespace zvui

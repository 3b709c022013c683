// The drop-down combo box without a window system: where its list opens, what each key
// and the mouse do to the selection and the list, what it paints over the window, and
// what a screen reader is told while the list is closed and open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "skin_files.h"
#include "test_host.h"
#include "toolkit/core/accessibility.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/markup/markup_loader.h"
#include "base/text.h"

namespace zvui {
namespace {

using Strings = std::vector<std::string>;

struct Recorder : NotifyListener {
  void Notify(NotifyMsg& msg) override {
    if (msg.type != L"itemselect" && msg.type != L"click") return;
    log.push_back(Utils::WideToUtf8(msg.type) + ":" + Utils::WideToUtf8(msg.sender->GetName()) + ":" +
                  std::to_string(msg.wParam) + ":" + std::to_string(msg.lParam));
  }
  Strings log;
};

struct AccHost : zvtest::RecordingHost {
  void OnAccessibilityEvent(AccEvent event, Control* control) override {
    static const char* const kNames[] = {"focus", "reorder", "name", "value", "state"};
    events.push_back(std::string(kNames[static_cast<int>(event)]) + ":" + Utils::WideToUtf8(control->GetName()));
  }
  Strings events;
};

// A window of 200 x 200: a button at the top, the combo box in the middle with room for
// its list below, a button right under the combo box that the list covers when open.
const char kLayout[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,200">
  <VerticalLayout>
    <Button name="top" height="20" />
    <Control height="60" />
    <HorizontalLayout height="20">
      <Combo name="lang" width="100" itemheight="20" accname="Language" cursel="1" textpadding="4,0,0,0">
        <ListLabelElement text="English" />
        <ListLabelElement text="简体中文" />
        <ListLabelElement text="繁體中文" />
      </Combo>
      <Button name="side" width="100" />
    </HorizontalLayout>
    <Button name="under" height="40" />
    <Control />
  </VerticalLayout>
</Window>)";

struct Window {
  AccHost host;
  ControlManager manager;
  Recorder recorder;
  ComboControl* combo = nullptr;

  explicit Window(const std::string& xml = kLayout) {
    manager.SetHost(&host);
    manager.AddNotifier(&recorder);
    std::wstring error;
    auto root = LoadMarkup(xml, manager, nullptr, &error);
    EXPECT_NE(root, nullptr) << Utils::WideToUtf8(error);
    manager.SetClientSize(manager.Window().size);
    manager.AttachRoot(std::move(root));
    combo = static_cast<ComboControl*>(manager.FindControl(L"lang")->GetInterface(L"Combo"));
  }
  ~Window() { manager.SetHost(nullptr); }

  void Press(Point pt) {
    manager.OnMouseMove(pt, 1);
    manager.OnButtonDown(pt, 2);
  }
  void Release(Point pt) {
    manager.OnMouseMove(pt, 3);
    manager.OnButtonUp(pt, 4);
  }
  void Click(Point pt) {
    Press(pt);
    Release(pt);
  }
  static Point Middle(const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

TEST(ComboDropDown, OpensBelowWhereItFitsElseAboveElseOnTheRoomierSide) {
  const Size client{200, 200};
  struct Case {
    const char* what;
    Rect face;
    int count;
    Rect list;
  } cases[] = {
      {"room below", Rect(10, 80, 110, 100), 3, Rect(10, 100, 110, 162)},
      {"exactly the room below", Rect(10, 138, 110, 138 + 20), 2, Rect(10, 158, 110, 200)},
      {"no room below: above", Rect(10, 160, 110, 180), 3, Rect(10, 98, 110, 160)},
      {"room on neither side: the larger, whole rows", Rect(10, 60, 110, 80), 9, Rect(10, 80, 110, 182)},
      {"larger side above", Rect(10, 120, 110, 140), 9, Rect(10, 18, 110, 120)},
      {"a face wider than the window's right part moves left", Rect(150, 10, 250, 30), 1, Rect(100, 30, 200, 52)},
      {"no items", Rect(10, 80, 110, 100), 0, Rect()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect r = DropDownRect(c.face, 20, c.count, 1, client);
    EXPECT_EQ(r, c.list) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // The shipped window: the selector in the page's bottom row opens upwards over the page.
  zvtest::RecordingHost host;
  ControlManager manager;
  manager.SetHost(&host);
  auto root = LoadMarkup(zvtest::ReadSkinLayout("mainWnd.xml"), manager, [](const std::wstring& name) -> Control* {
    return name.rfind(L"Sequence", 0) == 0 ? new ButtonControl : nullptr;
  });
  ASSERT_NE(root, nullptr);
  manager.SetClientSize(manager.Window().size);
  manager.AttachRoot(std::move(root));
  auto* shipped = static_cast<ComboControl*>(manager.FindControl(L"languageCombo")->GetInterface(L"Combo"));
  ASSERT_NE(shipped, nullptr);
  const Rect face = shipped->GetPos(), list = shipped->DropRect();
  EXPECT_EQ(list.bottom, face.top);
  EXPECT_EQ(list.Height(), 3 * shipped->ItemHeight() + 2);
  EXPECT_GE(list.top, manager.Window().caption.bottom);
  EXPECT_EQ(shipped->GetCount(), 3);
  EXPECT_EQ(shipped->GetText(), L"English");
  manager.SetHost(nullptr);
}

// The keys as a system combo box reads them: one row per key, from the list closed on
// "简体中文" (1) or open with the hot item on it.
TEST(ComboKeys, MoveTheSelectionWhileClosedAndTheHotItemWhileOpen) {
  struct Case {
    const char* what;
    bool open;       // start with the list open
    wchar_t key;
    unsigned modifiers;
    bool wanted;     // the combo box takes the key before the window's own handling
    bool openAfter;
    int selection;   // after the key
    int hot;         // after the key; -1 while closed
    Strings notes;   // notifications
  } cases[] = {
      {"Down while closed", false, kKeyDown, 0, true, false, 2, -1, {"itemselect:lang:2:1"}},
      {"Up while closed", false, kKeyUp, 0, true, false, 0, -1, {"itemselect:lang:0:1"}},
      {"Home while closed", false, kKeyHome, 0, true, false, 0, -1, {"itemselect:lang:0:1"}},
      {"End while closed", false, kKeyEnd, 0, true, false, 2, -1, {"itemselect:lang:2:1"}},
      {"Alt+Down opens", false, kKeyDown, kModAlt, true, true, 1, 1, {}},
      {"Alt+Up opens", false, kKeyUp, kModAlt, true, true, 1, 1, {}},
      {"F4 opens", false, kKeyF4, 0, true, true, 1, 1, {}},
      {"Enter while closed is the window's", false, kKeyReturn, 0, false, false, 1, -1, {}},
      {"Escape while closed is the window's", false, kKeyEscape, 0, false, false, 1, -1, {}},
      {"Tab is the window's", false, kKeyTab, 0, false, false, 1, -1, {}},
      {"Ctrl+Down is not the combo box's", false, kKeyDown, kModCtrl, false, false, 1, -1, {}},
      {"Alt+F4 closes the window, not the list", true, kKeyF4, kModAlt, false, true, 1, 1, {}},
      {"Down while open moves the hot item", true, kKeyDown, 0, true, true, 1, 2, {}},
      {"Up while open", true, kKeyUp, 0, true, true, 1, 0, {}},
      {"Home while open", true, kKeyHome, 0, true, true, 1, 0, {}},
      {"End while open", true, kKeyEnd, 0, true, true, 1, 2, {}},
      {"Enter takes the hot item", true, kKeyReturn, 0, true, false, 1, -1, {}},
      {"Escape closes without a change", true, kKeyEscape, 0, true, false, 1, -1, {}},
      {"Alt+Up closes", true, kKeyUp, kModAlt, true, false, 1, -1, {}},
      {"F4 closes", true, kKeyF4, 0, true, false, 1, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    w.combo->SetFocus();
    if (c.open) w.combo->ShowDropDown(true);
    ASSERT_EQ(w.combo->IsDropped(), c.open);
    EXPECT_EQ(w.manager.OnWantedKey(c.key, c.modifiers, 5), c.wanted);
    EXPECT_EQ(w.combo->IsDropped(), c.openAfter);
    EXPECT_EQ(w.combo->GetCurSel(), c.selection);
    EXPECT_EQ(w.combo->GetHotItem(), c.hot);
    EXPECT_EQ(w.recorder.log, c.notes);
    EXPECT_EQ(w.manager.GetPopup(), c.openAfter ? w.combo : nullptr);
  }

  // A walk: open, move to the end and past it, take it; the ends stop the keys.
  Window w;
  w.combo->SetFocus();
  for (wchar_t key : {kKeyF4, kKeyDown, kKeyDown, kKeyDown, kKeyReturn}) w.manager.OnWantedKey(key, 0, 5);
  EXPECT_EQ(w.combo->GetCurSel(), 2);
  for (wchar_t key : {kKeyDown, kKeyUp, kKeyUp, kKeyUp}) w.manager.OnWantedKey(key, 0, 5);
  EXPECT_EQ(w.combo->GetCurSel(), 0);
  EXPECT_EQ(w.recorder.log, (Strings{"itemselect:lang:2:1", "itemselect:lang:1:2", "itemselect:lang:0:1"}));
  // Open again, move, and close with the key that opened it: the hot item is taken, as a
  // system combo box does; Escape after a move takes nothing.
  for (wchar_t key : {kKeyF4, kKeyEnd, kKeyF4}) w.manager.OnWantedKey(key, 0, 5);
  EXPECT_EQ(w.combo->GetCurSel(), 2);
  for (wchar_t key : {kKeyF4, kKeyHome, kKeyEscape}) w.manager.OnWantedKey(key, 0, 5);
  EXPECT_EQ(w.combo->GetCurSel(), 2);
  EXPECT_FALSE(w.combo->IsDropped());
  // Tab moves on: the lost focus closes the list without a change.
  for (wchar_t key : {kKeyF4, kKeyHome}) w.manager.OnWantedKey(key, 0, 5);
  w.manager.OnFocusKey(kKeyTab, false, false);
  EXPECT_FALSE(w.combo->IsDropped());
  EXPECT_EQ(w.combo->GetCurSel(), 2);
  EXPECT_NE(w.manager.GetFocus(), w.combo);
  // A disabled combo box takes no key and cannot open.
  w.combo->SetFocus();
  w.combo->SetEnabled(false);
  EXPECT_FALSE(w.manager.OnWantedKey(kKeyF4, 0, 5));
  w.combo->ShowDropDown(true);
  EXPECT_FALSE(w.combo->IsDropped());
}

TEST(ComboMouse, PressOpensReleaseOnAnItemChoosesAPressOutsideOnlyCloses) {
  Window w;
  const Rect face = w.combo->GetPos();
  ASSERT_EQ(face, Rect(0, 80, 100, 100));
  ASSERT_EQ(w.combo->DropRect(), Rect(0, 100, 100, 162));

  w.Click(Window::Middle(face));
  EXPECT_TRUE(w.combo->IsDropped());
  EXPECT_EQ(w.manager.GetFocus(), w.combo);  // a click gives it the keys, as a system one
  EXPECT_EQ(w.combo->GetHotItem(), 1);
  // The hot item follows the mouse; "under" lies beneath the list and does not turn hot.
  Control* under = w.manager.FindControl(L"under");
  const Point english = Window::Middle(w.combo->ItemRect(0));
  ASSERT_TRUE(under->GetPos().Contains(english));
  w.manager.OnMouseMove(english, 3);
  EXPECT_EQ(w.combo->GetHotItem(), 0);
  EXPECT_EQ(w.manager.FindControlAt(english), w.combo);
  EXPECT_EQ(under->GetState() & kStateHot, 0u);
  w.Click(english);
  EXPECT_FALSE(w.combo->IsDropped());
  EXPECT_EQ(w.combo->GetCurSel(), 0);
  EXPECT_EQ(w.combo->GetText(), L"English");
  // The click chose the item; the button under it got nothing.
  EXPECT_EQ(w.recorder.log, (Strings{"itemselect:lang:0:1"}));

  // A press on the face again closes it; a press outside closes it and clicks nothing.
  w.Click(Window::Middle(face));
  ASSERT_TRUE(w.combo->IsDropped());
  w.Click(Window::Middle(face));
  EXPECT_FALSE(w.combo->IsDropped());
  w.Click(Window::Middle(face));
  ASSERT_TRUE(w.combo->IsDropped());
  w.Click(Window::Middle(w.manager.FindControl(L"top")->GetPos()));
  EXPECT_FALSE(w.combo->IsDropped());
  EXPECT_EQ(w.manager.GetPopup(), nullptr);
  EXPECT_EQ(w.recorder.log.size(), 1u);
  // Closed, the same place is the button's again.
  w.Click(english);
  EXPECT_EQ(w.recorder.log.back(), "click:under:0:0");

  // Pressed on the face, dragged into the list and released on an item: chosen.
  w.Press(Window::Middle(face));
  ASSERT_TRUE(w.combo->IsDropped());
  w.Release(Window::Middle(w.combo->ItemRect(2)));
  EXPECT_FALSE(w.combo->IsDropped());
  EXPECT_EQ(w.combo->GetCurSel(), 2);

  // Hiding the page of an open list closes it.
  w.Click(Window::Middle(face));
  ASSERT_TRUE(w.combo->IsDropped());
  w.combo->GetParent()->SetVisible(false);
  EXPECT_FALSE(w.combo->IsDropped());
  EXPECT_EQ(w.manager.GetPopup(), nullptr);
}

TEST(ComboPaint, FaceShowsTheItemAndTheOpenListIsPaintedOverEverything) {
  Window w;
  zvtest::RecordingCanvas closed;
  w.manager.Paint(closed, Rect(0, 0, 200, 200));
  const zvtest::PaintOp* text = closed.FindText(L"简体中文");
  ASSERT_NE(text, nullptr);
  // The text keeps clear of the arrow at the face's right end.
  EXPECT_LE(text->rect.right, w.combo->GetPos().right - w.combo->GetPos().Height());
  EXPECT_EQ(closed.FindText(L"English"), nullptr);

  w.combo->ShowDropDown(true);
  w.manager.OnMouseMove(Window::Middle(w.combo->ItemRect(2)), 1);
  zvtest::RecordingCanvas open;
  w.manager.Paint(open, Rect(0, 0, 200, 200));
  // The list's background comes after every control of the tree, the items after it,
  // each in its row, the hot one on its highlight.
  size_t listFill = open.ops.size(), last = 0;
  for (size_t i = 0; i < open.ops.size(); ++i) {
    if (open.ops[i].kind == "fill" && open.ops[i].rect == w.combo->DropRect()) listFill = std::min(listFill, i);
  }
  ASSERT_LT(listFill, open.ops.size());
  for (size_t i = 0; i < listFill; ++i) EXPECT_NE(open.ops[i].text, L"English");
  for (int item = 0; item < 3; ++item) {
    const std::wstring name = w.combo->GetItemText(item);
    size_t at = open.ops.size();
    for (size_t i = listFill; i < open.ops.size(); ++i) {
      if (open.ops[i].kind == "text" && open.ops[i].text == name) at = i;
    }
    ASSERT_LT(at, open.ops.size()) << item;
    const Rect row = w.combo->ItemRect(item);
    EXPECT_GE(open.ops[at].rect.top, row.top);
    EXPECT_LE(open.ops[at].rect.bottom, row.bottom);
    last = std::max(last, at);
  }
  bool hotFill = false;
  for (size_t i = listFill + 1; i < open.ops.size(); ++i)
    hotFill = hotFill || (open.ops[i].kind == "fill" && open.ops[i].rect == w.combo->ItemRect(2));
  EXPECT_TRUE(hotFill);
  EXPECT_EQ(last + 1, open.ops.size());
}

TEST(ComboAccessibility, ClosedIsOneComboBoxOpenAddsItsItemsAsListItems) {
  Window w;
  w.combo->SetFocus();
  w.host.events.clear();
  std::vector<AccItem> items = AccessibleItems(w.manager);
  ASSERT_EQ(items.size(), 4u);  // top, lang, side, under
  const AccItem& closed = items[1];
  EXPECT_EQ(closed.control, w.combo);
  EXPECT_EQ(closed.role, AccRole::ComboBox);
  EXPECT_EQ(Utils::WideToUtf8(closed.name), "Language");
  EXPECT_EQ(Utils::WideToUtf8(closed.value), "简体中文");
  EXPECT_EQ(closed.state, kAccFocusable | kAccFocused | kAccCollapsed);
  EXPECT_EQ(Utils::WideToUtf8(closed.action), "打开");
  EXPECT_EQ(AccessibleFocusId(w.manager), 2);

  w.manager.OnWantedKey(kKeyDown, kModAlt, 5);
  items = AccessibleItems(w.manager);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[1].state, kAccFocusable | kAccFocused | kAccExpanded);
  EXPECT_EQ(Utils::WideToUtf8(items[1].action), "关闭");
  // The items come last, so the other controls keep their ids.
  const char* const names[] = {"English", "简体中文", "繁體中文"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const AccItem& entry = items[4 + i];
    EXPECT_EQ(entry.control, w.combo);
    EXPECT_EQ(entry.listItem, i);
    EXPECT_EQ(entry.role, AccRole::ListItem);
    EXPECT_EQ(Utils::WideToUtf8(entry.name), names[i]);
    EXPECT_EQ(entry.rect, w.combo->ItemRect(i));
    const unsigned hot = i == 1 ? kAccSelected | kAccFocused : 0;
    EXPECT_EQ(entry.state, kAccSelectable | kAccFocusable | hot);
    EXPECT_EQ(AccessibleChildId(w.manager, w.combo, i), 5 + i);
  }
  // The reader's focus is the hot item, and follows it.
  EXPECT_EQ(AccessibleFocusId(w.manager), 6);
  w.manager.OnWantedKey(kKeyDown, 0, 5);
  EXPECT_EQ(AccessibleFocusId(w.manager), 7);
  EXPECT_EQ(w.host.events, (Strings{"state:lang", "reorder:lang", "focus:lang", "focus:lang"}));

  // A list item's default action chooses it and closes the list.
  ASSERT_TRUE(DoDefaultAccessibleAction(AccessibleItems(w.manager)[4]));
  EXPECT_FALSE(w.combo->IsDropped());
  EXPECT_EQ(w.combo->GetCurSel(), 0);
  EXPECT_EQ(w.recorder.log, (Strings{"itemselect:lang:0:1"}));
  EXPECT_EQ(AccessibleItems(w.manager).size(), 4u);
  EXPECT_EQ(AccessibleFocusId(w.manager), 2);
  // The combo box's own default action opens and closes the list.
  ASSERT_TRUE(DoDefaultAccessibleAction(w.combo));
  EXPECT_TRUE(w.combo->IsDropped());
  ASSERT_TRUE(DoDefaultAccessibleAction(w.combo));
  EXPECT_FALSE(w.combo->IsDropped());
}

}  // namespace
}  // namespace zvui

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_host.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/shadow_params.h"
#include "toolkit/markup/markup_loader.h"
#include "base/text.h"

namespace zvui {
namespace {

// Logs each notification as type:sender:wParam. A null sender and an unnamed control both give an
// empty middle part, which is why the root's timer 10 reads "timer::10".
struct Recorder : NotifyListener {
  void Notify(NotifyMsg& msg) override {
    log.push_back(Utils::WideToUtf8(msg.type) + ":" + Utils::WideToUtf8(msg.sender ? msg.sender->GetName() : L"") +
                  ":" + std::to_string(msg.wParam));
    // The copy keeps what the string leaves out, such as pt and timestamp, for the latest
    // notification only.
    last = msg;
  }
  std::vector<std::string> log;
  NotifyMsg last;
};

// A small window: a check box, a button and a tab layout with two pages.
struct Fixture {
  zvtest::RecordingHost host;
  ControlManager manager;
  Recorder recorder;

  Fixture() {
    manager.SetHost(&host);
    manager.AddNotifier(&recorder);
    // The tests' coordinates rest on this geometry: in the 20 high row, cb covers x 0 to 50, btn
    // 50 to 100 and off 100 to 150. The tab layout takes the rest, so (150, 50) lands on a page
    // and on no button.
    const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <VerticalLayout>
    <HorizontalLayout height="20">
      <CheckBox name="cb" width="50" selected="true" />
      <Button name="btn" width="50" />
      <Button name="off" width="50" enabled="false" />
    </HorizontalLayout>
    <TabLayout name="tabs" selectedid="1">
      <Control name="p0" />
      <Control name="p1" />
    </TabLayout>
  </VerticalLayout>
</Window>)";
    auto root = LoadMarkup(xml, manager, nullptr);
    // The 200 by 100 size comes from the markup, so this can only follow LoadMarkup.
    manager.SetClientSize(manager.Window().size);
    manager.AttachRoot(std::move(root));
  }
  // The host is detached while every member still exists. After that the members go in reverse
  // order: recorder, manager, host.
  ~Fixture() { manager.SetHost(nullptr); }

  void Click(Point down, Point up) {
    manager.OnMouseMove(down, 1);
    manager.OnButtonDown(down, 2);
    manager.OnMouseMove(up, 3);
    manager.OnButtonUp(up, 4);
  }
  // The name must exist in the layout, since the result of FindControl is used unchecked, and
  // iface must be the name of T, since static_cast verifies nothing.
  template <class T>
  T* Get(const wchar_t* name, const wchar_t* iface) {
    return static_cast<T*>(manager.FindControl(name)->GetInterface(iface));
  }
};

TEST(Notify, ClickOnCheckBoxTogglesThenClicks) {
  Fixture f;
  auto* cb = f.Get<CheckBox>(L"cb", L"CheckBox");
  ASSERT_TRUE(cb->IsSelected());
  f.Click(Point{10, 10}, Point{12, 12});
  EXPECT_FALSE(cb->IsSelected());
  // The box starts selected, so the first click clears it. The state change is reported before the
  // click, and only selectchanged carries the new state; the click's wParam is 0 both times.
  EXPECT_EQ(f.recorder.log, (std::vector<std::string>{"selectchanged:cb:0", "click:cb:0"}));
  EXPECT_EQ(f.recorder.last.pt.x, 12);  // where the button was released
  EXPECT_EQ(f.recorder.last.pt.y, 12);
  // Click passes 4 with the release, yet the stamp is 1000, so it does not come from the event's
  // own argument.
  EXPECT_EQ(f.recorder.last.timestamp, 1000u);  // the host's clock
  f.recorder.log.clear();
  f.Click(Point{10, 10}, Point{10, 10});
  EXPECT_TRUE(cb->IsSelected());
  EXPECT_EQ(f.recorder.log, (std::vector<std::string>{"selectchanged:cb:1", "click:cb:0"}));
}

TEST(Notify, OnlyAPressAndReleaseOnTheSameEnabledControlClicks) {
  // Points are read against the fixture's row: (60, 5) and (70, 15) are both on btn, (110, 5) is
  // on the disabled button and (150, 50) is below the row.
  struct Case {
    const char* what;
    Point down, up;
    std::vector<std::string> expect;
  } cases[] = {
      {"button", {60, 5}, {70, 15}, {"click:btn:0"}},
      {"released outside", {60, 5}, {150, 50}, {}},
      {"pressed outside", {150, 50}, {60, 5}, {}},
      {"disabled", {110, 5}, {110, 5}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Click(c.down, c.up);
    EXPECT_EQ(f.recorder.log, c.expect);
  }
}

TEST(Notify, StatesFollowTheMouse) {
  Fixture f;
  Control* btn = f.manager.FindControl(L"btn");
  f.manager.OnMouseMove(Point{60, 5}, 1);
  EXPECT_EQ(btn->GetState() & kStateHot, kStateHot);
  f.manager.OnButtonDown(Point{60, 5}, 2);
  EXPECT_EQ(btn->GetState() & kStatePushed, kStatePushed);
  f.manager.OnMouseMove(Point{150, 50}, 3);  // dragged off: not pushed, still captured
  EXPECT_EQ(btn->GetState() & kStatePushed, 0u);
  f.manager.OnButtonUp(Point{150, 50}, 4);
  // The hot state is checked after one more move, because the earlier move happened while the
  // button still had the capture.
  f.manager.OnMouseMove(Point{150, 50}, 5);
  EXPECT_EQ(btn->GetState() & (kStateHot | kStatePushed), 0u);
  btn->SetEnabled(false);
  EXPECT_EQ(btn->GetState() & kStateDisabled, kStateDisabled);
}

TEST(Notify, CheckAndTabSelectionNotifyOnlyOnChange) {
  Fixture f;
  auto* cb = f.Get<CheckBox>(L"cb", L"CheckBox");
  auto* tabs = f.Get<TabLayout>(L"tabs", L"TabLayout");
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(f.manager.FindControl(L"p0")->IsVisible());
  cb->Selected(true);             // no change
  // Clearing the box silently makes the next call a real change; without it Selected(true) would
  // again find the box selected and log nothing.
  cb->Selected(false, false);     // change without notification
  cb->Selected(true);             // change with notification
  EXPECT_FALSE(tabs->SelectItem(1));   // current page
  EXPECT_FALSE(tabs->SelectItem(5));   // out of range
  EXPECT_TRUE(tabs->SelectItem(0));
  // The result tells whether the page changed, not whether anyone was told: this returns true but
  // leaves no "tabselect:tabs:1" in the log.
  EXPECT_TRUE(tabs->SelectItem(1, false));
  EXPECT_EQ(f.recorder.log, (std::vector<std::string>{"selectchanged:cb:1", "tabselect:tabs:0"}));
  EXPECT_TRUE(f.manager.FindControl(L"p1")->IsVisible());
}

TEST(Notify, QueuedNotificationsWaitForTheDispatch) {
  Fixture f;
  Control* btn = f.manager.FindControl(L"btn");
  f.manager.SendNotify(btn, L"install", 1, 0, true);
  f.manager.SendNotify(btn, L"checknet", 2, 0, true);
  // Without the final true the notification is delivered inside the call, so it overtakes the two
  // queued earlier.
  f.manager.SendNotify(btn, L"now", 3);
  EXPECT_EQ(f.recorder.log, (std::vector<std::string>{"now:btn:3"}));
  // Each queued send wakes the host once and the direct one does not, hence 2 after three sends.
  EXPECT_EQ(f.host.wakeups, 2);
  f.manager.DispatchQueued();
  EXPECT_EQ(f.recorder.log, (std::vector<std::string>{"now:btn:3", "install:btn:1", "checknet:btn:2"}));
  // A control that leaves the tree takes its queued notifications with it.
  f.manager.SendNotify(btn, L"late", 4, 0, true);
  // btn must not be used after this line. Had "late" survived, the log would hold four entries.
  static_cast<Container*>(btn->GetParent())->Remove(btn);
  f.manager.DispatchQueued();
  EXPECT_EQ(f.recorder.log.size(), 3u);
}

TEST(Timers, ExpiriesReachTheControlAndTheWindow) {
  Fixture f;
  Control* btn = f.manager.FindControl(L"btn");
  Control* root = f.manager.GetRoot();
  ASSERT_TRUE(btn->SetTimer(2100, 60));
  ASSERT_TRUE(f.manager.SetTimer(root, 10, 3000));
  ASSERT_TRUE(btn->SetTimer(2100, 30));  // restarting keeps one system timer
  ASSERT_EQ(f.host.timers.size(), 2u);
  EXPECT_TRUE(f.manager.HasTimer(btn, 2100));
  // Expiry is simulated by passing each key to OnTimer, so no time has to pass. The listener only
  // logs; starting or killing a timer here would change the container during the loop.
  for (const auto& [key, period] : f.host.timers) f.manager.OnTimer(key);
  EXPECT_EQ(f.recorder.log, (std::vector<std::string>{"timer:btn:2100", "timer::10"}));
  EXPECT_TRUE(f.manager.KillTimer(root, 10));
  EXPECT_FALSE(f.manager.KillTimer(root, 10));
  EXPECT_EQ(f.host.timers.size(), 1u);
  // With the root's timer gone, the one left is the button's, and 30 shows that the restart
  // replaced the period of 60.
  EXPECT_EQ(f.host.timers.begin()->second, 30u);
  // Destroying a control ends its timers.
  static_cast<Container*>(btn->GetParent())->Remove(btn);
  EXPECT_TRUE(f.host.timers.empty());
}

TEST(Progress, ClampsItsValueToTheRange) {
  ProgressControl bar;
  struct Case {
    // One bar serves all cases, with its default range: -5 rises to 0 and 250 drops to 100.
    int set, expect;
  } cases[] = {{50, 50}, {-5, 0}, {100, 100}, {250, 100}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    bar.SetValue(c.set);
    EXPECT_EQ(bar.GetValue(), c.expect);
  }
  bar.SetRange(10, 20);
  bar.SetValue(5);
  EXPECT_EQ(bar.GetValue(), 10);
}

TEST(Combo, SelectsItemsAndNotifies) {
  Fixture f;
  auto combo = std::make_unique<ComboControl>();
  combo->SetName(L"languageCombo");
  combo->AddItem(L"English");
  combo->AddItem(L"简体中文");
  // The tree takes ownership on Add, so the raw pointer is taken before the move.
  ComboControl* c = combo.get();
  static_cast<Container*>(f.manager.GetRoot())->Add(std::move(combo));
  EXPECT_TRUE(c->SelectItem(1));
  EXPECT_EQ(c->GetText(), L"简体中文");
  // Two items give indexes 0 and 1; the refused 2 adds nothing to the log.
  EXPECT_FALSE(c->SelectItem(2));
  EXPECT_EQ(f.recorder.log, (std::vector<std::string>{"itemselect:languageCombo:1"}));
}

TEST(Shadow, AcceptsValuesOnlyInsideTheirRanges) {
  ShadowParams p;
  EXPECT_EQ(p.GetDarkness(), 150u);
  EXPECT_EQ(p.GetSharpness(), 5u);
  EXPECT_EQ(p.GetSize(), 0);
  EXPECT_EQ(p.GetOffsetX(), 5);
  EXPECT_EQ(p.GetOffsetY(), 5);
  struct Case {
    const char* what;
    bool ok;
    bool (*apply)(ShadowParams&);
  } cases[] = {
      {"size 20", true, [](ShadowParams& s) { return s.SetSize(20); }},
      {"size -20", true, [](ShadowParams& s) { return s.SetSize(-20); }},
      {"size 21", false, [](ShadowParams& s) { return s.SetSize(21); }},
      {"size -21", false, [](ShadowParams& s) { return s.SetSize(-21); }},
      {"sharpness 20", true, [](ShadowParams& s) { return s.SetSharpness(20); }},
      {"sharpness 21", false, [](ShadowParams& s) { return s.SetSharpness(21); }},
      {"darkness 255", true, [](ShadowParams& s) { return s.SetDarkness(255); }},
      {"darkness 256", false, [](ShadowParams& s) { return s.SetDarkness(256); }},
      {"position -20,20", true, [](ShadowParams& s) { return s.SetPosition(-20, 20); }},
      {"position 0,21", false, [](ShadowParams& s) { return s.SetPosition(0, 21); }},
      {"position -21,0", false, [](ShadowParams& s) { return s.SetPosition(-21, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowParams s;
    EXPECT_EQ(c.apply(s), c.ok);
    if (!c.ok) {  // an ignored value leaves the defaults
      EXPECT_EQ(s.GetSize(), 0);
      EXPECT_EQ(s.GetSharpness(), 5u);
      EXPECT_EQ(s.GetDarkness(), 150u);
      // For "position 0,21" only y is out of range, yet x must stay 5 and not become 0: a pair is
      // taken whole or not at all.
      EXPECT_EQ(s.GetOffsetX(), 5);
    }
  }
  // The shipped values: darkest under the window, gone past size + sharpness.
  ShadowParams shipped;
  shipped.SetSize(6);
  shipped.SetSharpness(10);
  shipped.SetDarkness(20);
  EXPECT_EQ(shipped.AlphaAt(0), 20u);
  EXPECT_GT(shipped.AlphaAt(8), 0u);
  EXPECT_LT(shipped.AlphaAt(8), 20u);
  EXPECT_EQ(shipped.AlphaAt(17), 0u);
}

TEST(TextTable, AddsReplacesAndReadsMissingAsEmpty) {
  TextTable t;
  t.Add(104, L"磁盘空间不足");
  t.Add(L"104", L"Not enough disk space");
  EXPECT_EQ(t.Get(104), L"Not enough disk space");
  EXPECT_EQ(t.Get(105), L"");
  EXPECT_TRUE(t.Has(104));
  EXPECT_EQ(t.Count(), 1u);
  // What the program shows: the table's text, or its own when the table has none.
  t.Add(106, L"");
  EXPECT_EQ(t.Text(104, L"built in"), L"Not enough disk space");
  EXPECT_EQ(t.Text(105, L"built in"), L"built in");
  EXPECT_EQ(t.Text(106, L"built in"), L"built in");
}

// Controls that name their texts by id take them from the table at creation and after
// every load; without the id in the table they show the layout's text again.
TEST(TextTable, ControlsTakeTheirTextsByIdAndFallBackToTheLayout) {
  GetTextTable().Clear();
  GetTextTable().Add(200, L"Install now");
  zvtest::RecordingHost host;
  ControlManager manager;
  manager.SetHost(&host);
  const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,100">
  <HorizontalLayout>
    <Label name="fit" textid="200" text="立即安装" />
    <Button name="named" textid="201" text="返回" accname="回到上一页" accnameid="202" />
    <CheckBox name="plain" text="已同意" />
    <Label name="bad" textid="x" text="原样" />
  </HorizontalLayout>
</Window>)";
  auto root = LoadMarkup(xml, manager, nullptr);
  manager.SetClientSize(manager.Window().size);
  manager.AttachRoot(std::move(root));
  auto text = [&](const wchar_t* name) { return Utils::WideToUtf8(manager.FindControl(name)->GetText()); };
  auto accName = [&](const wchar_t* name) { return Utils::WideToUtf8(manager.FindControl(name)->GetAccName()); };
  EXPECT_EQ(text(L"fit"), "Install now");  // loaded before the window was made
  EXPECT_EQ(text(L"named"), "返回");
  EXPECT_EQ(accName(L"named"), "回到上一页");
  EXPECT_EQ(manager.FindControl(L"bad")->GetTextId(), -1);

  TextTable english;
  english.Add(200, L"Install now, please");
  english.Add(201, L"Back");
  english.Add(202, L"Back to the first page");
  english.Add(203, L"unused");
  ApplyTextTableToTree(manager.GetRoot(), english);
  manager.Layout();
  EXPECT_EQ(text(L"fit"), "Install now, please");
  EXPECT_EQ(text(L"named"), "Back");
  EXPECT_EQ(accName(L"named"), "Back to the first page");
  EXPECT_EQ(text(L"plain"), "已同意");  // no id: never touched

  TextTable other;  // a language file without these ids: the layout's texts come back
  other.Add(201, L"");
  ApplyTextTableToTree(manager.GetRoot(), other);
  EXPECT_EQ(text(L"fit"), "立即安装");
  EXPECT_EQ(text(L"named"), "返回");
  EXPECT_EQ(accName(L"named"), "回到上一页");
  GetTextTable().Clear();
  manager.SetHost(nullptr);
}

}  // namespace
}  // namespace zvui

// Keyboard focus on the real skin's layouts: the order Tab follows on each page and
// dialog, what Space and Enter do, the focus after a page switch, the focus mark and
// what a screen reader is told about each control.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "skin_files.h"
#include "test_host.h"
#include "toolkit/archive/resource_archive.h"
#include "toolkit/core/accessibility.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/core/resources.h"
#include "toolkit/markup/markup_loader.h"
#include "base/text.h"

namespace zvui {
namespace {

Control* SequenceStandIns(const std::wstring& name) {
  if (name == L"SequenceButton") return new ButtonControl;
  if (name == L"SequenceLabel") return new LabelControl;
  return nullptr;
}

struct Clicks : NotifyListener {
  void Notify(NotifyMsg& msg) override {
    if (msg.type == L"click") log.push_back(Utils::WideToUtf8(msg.sender->GetName()));
  }
  std::vector<std::string> log;
};

struct FocusHost : zvtest::RecordingHost {
  void OnAccessibilityEvent(AccEvent event, Control* control) override {
    if (event == AccEvent::Focus) focusEvents.push_back(Utils::WideToUtf8(control->GetName()));
    if (event == AccEvent::Reorder) ++reorders;
  }
  std::vector<std::string> focusEvents;
  int reorders = 0;
};

struct Window {
  FocusHost host;
  ControlManager manager;
  Clicks clicks;
  std::shared_ptr<ResourceArchive> archive = std::make_shared<ResourceArchive>();

  explicit Window(const std::string& layout, bool isFile = true) {
    manager.SetHost(&host);
    manager.AddNotifier(&clicks);
    if (archive->OpenFile(zvtest::SkinArchivePath())) {
      auto a = archive;
      manager.SetResourceLoader([a](const std::wstring& name, std::string* bytes) {
        const std::string* found = a->Find(name);
        if (!found) return false;
        *bytes = *found;
        return true;
      });
    }
    std::wstring error;
    auto root = LoadMarkup(isFile ? zvtest::ReadSkinLayout(layout) : layout, manager, SequenceStandIns, &error);
    EXPECT_NE(root, nullptr) << Utils::WideToUtf8(error);
    manager.SetClientSize(manager.Window().size);
    manager.AttachRoot(std::move(root));
  }
  ~Window() { manager.SetHost(nullptr); }

  Control* Find(const wchar_t* name) {
    Control* c = manager.FindControl(name);
    EXPECT_NE(c, nullptr) << Utils::WideToUtf8(name);
    return c;
  }
  void ShowPage(int page, const wchar_t* tabs = L"mainTabLt") {
    static_cast<TabLayout*>(Find(tabs)->GetInterface(L"TabLayout"))->SelectItem(page, true);
  }
  std::string Focused() const {
    return manager.GetFocus() ? Utils::WideToUtf8(manager.GetFocus()->GetName()) : "(none)";
  }
  // The names Tab visits from no focus until it comes round again.
  std::vector<std::string> TabCycle(bool forward = true) {
    manager.SetFocus(nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
      manager.OnFocusKey(kKeyTab, !forward, false);
      const std::string name = Focused();
      if (!names.empty() && name == names.front()) break;
      names.push_back(name);
    }
    return names;
  }
};

using Names = std::vector<std::string>;

TEST(FocusOrder, EachPageAndDialogFollowsWhatTheEyeReads) {
  struct Case {
    const char* layout;
    int page;  // -1: a dialog
    Names order;
  } cases[] = {
      {"mainWnd.xml", 0,
       {"defaultInstallBtn", "treatyCb", "treatyBtn", "languageCombo", "customeBtn", "minbtn", "closebtn"}},
      {"mainWnd.xml", 1, {"installDirEdit", "chDirBtn", "createDSCb", "createQSCb", "customeInstallBtn", "minbtn",
                          "closebtn"}},
      {"mainWnd.xml", 3, {"openProduceBtn", "minbtn", "closebtn"}},
      {"exitTipWnd.xml", -1, {"okBtn", "cancelBtn", "closebtn"}},
      {"InstalledPathTipWnd.xml", -1, {"okBtn", "cancelBtn", "closebtn"}},
      {"NetworkTipWnd.xml", -1, {"okBtn", "closebtn"}},
      {"MessageBox1Wnd.xml", -1, {"okBtn", "closebtn"}},
      {"MessageBox2Wnd.xml", -1, {"closebtn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " page " + std::to_string(c.page));
    Window w(c.layout);
    if (c.page >= 0) w.ShowPage(c.page);
    // The title bar shows the back button on page 1 only, as the program switches it.
    if (c.page == 1) w.ShowPage(1, L"titleTabLt");
    Names expected = c.order;
    if (c.page == 1) expected.insert(expected.end() - 2, "backBtn");
    EXPECT_EQ(w.TabCycle(true), expected);
    Names backward(expected.rbegin(), expected.rend());
    EXPECT_EQ(w.TabCycle(false), backward);
  }
}

TEST(FocusOrder, SkipsHiddenAndDisabledControlsAndThoseTakenOut) {
  Window w("mainWnd.xml");
  w.Find(L"customeBtn")->SetEnabled(false);
  w.Find(L"titleGrpCtn")->SetVisible(false);
  w.Find(L"treatyBtn")->SetTabIndex(-1);
  w.Find(L"languageCombo")->SetEnabled(false);
  EXPECT_EQ(w.TabCycle(), (Names{"defaultInstallBtn", "treatyCb"}));
  // Nothing focusable at all (the progress page): Tab does nothing and says so.
  w.ShowPage(2);
  EXPECT_EQ(w.Focused(), "(none)");
  EXPECT_FALSE(w.manager.MoveFocus(true));
}

TEST(FocusKeys, SpaceAndEnterClickTheFocusedControlOnce) {
  Window w("mainWnd.xml");
  auto* terms = static_cast<CheckBox*>(w.Find(L"treatyCb")->GetInterface(L"CheckBox"));
  // Nothing focused: Enter and Space do nothing at all.
  EXPECT_FALSE(w.manager.OnFocusKey(kKeyReturn, false, false));
  EXPECT_FALSE(w.manager.OnFocusKey(kKeySpace, false, false));
  EXPECT_TRUE(w.clicks.log.empty());

  terms->SetFocus();
  EXPECT_TRUE(w.manager.OnFocusKey(kKeySpace, false, false));
  EXPECT_FALSE(terms->IsSelected());
  EXPECT_TRUE(w.manager.OnFocusKey(kKeySpace, false, true));  // held down: no second click
  EXPECT_FALSE(terms->IsSelected());
  EXPECT_TRUE(w.manager.OnFocusKey(kKeyReturn, false, false));
  EXPECT_TRUE(terms->IsSelected());
  EXPECT_EQ(w.clicks.log, (Names{"treatyCb", "treatyCb"}));
  // Only moving the focus shows the mark, not using it.
  EXPECT_FALSE(w.manager.IsFocusMarkShown());

  // A focused control that was disabled since does not click.
  Control* custom = w.Find(L"customeBtn");
  custom->SetFocus();
  custom->SetEnabled(false);
  w.manager.OnFocusKey(kKeyReturn, false, false);
  EXPECT_EQ(w.clicks.log.size(), 2u);

  // In the folder field Space is typed, not a click.
  w.ShowPage(1);
  w.Find(L"installDirEdit")->SetFocus();
  EXPECT_FALSE(w.manager.OnFocusKey(kKeySpace, false, false));
}

TEST(FocusKeys, PageSwitchMovesAHiddenFocusToTheNewPage) {
  Window w("mainWnd.xml");
  w.Find(L"customeBtn")->SetFocus();
  w.ShowPage(1);
  EXPECT_EQ(w.Focused(), "installDirEdit");
  // The title bar's back button: hidden with its page, the focus goes to the window's
  // first control, as the title bar's new page has none.
  w.ShowPage(1, L"titleTabLt");
  w.Find(L"backBtn")->SetFocus();
  w.ShowPage(0);
  EXPECT_EQ(w.Focused(), "backBtn");  // still shown until the title bar switches
  w.ShowPage(0, L"titleTabLt");
  EXPECT_EQ(w.Focused(), "defaultInstallBtn");
  EXPECT_EQ(w.host.focusEvents, (Names{"customeBtn", "installDirEdit", "backBtn", "defaultInstallBtn"}));
  // Hiding the container of the focus drops the focus too (the progress page's title bar).
  w.Find(L"closebtn")->SetFocus();
  w.Find(L"titleGrpCtn")->SetVisible(false);
  EXPECT_EQ(w.Focused(), "(none)");
  // Without a focus before, a page switch gives none: the mouse user's clicks move nothing.
  w.ShowPage(3);
  EXPECT_EQ(w.Focused(), "(none)");
  EXPECT_GE(w.host.reorders, 4);
}

int CountBorders(const zvtest::RecordingCanvas& canvas, Color color) {
  int n = 0;
  for (const auto& op : canvas.ops) n += op.kind == "border" && op.color == color;
  return n;
}

TEST(FocusMark, DrawnOnlyAfterAKeyAsARingOrTheLayoutsImage) {
  const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,60" focuscolor="#FF102030">
  <HorizontalLayout bkcolor="#FFF5F5F5">
    <Button name="ring" width="80" />
    <Button name="image" width="80" focusedimage="res\mainWnd\tipLbl.png" />
  </HorizontalLayout>
</Window>)";
  Window w(xml, false);
  const Color ringColor = 0xFF102030;
  Control* ring = w.Find(L"ring");
  ring->SetFocus();  // focus from the program, no key yet: no mark
  zvtest::RecordingCanvas before;
  w.manager.Paint(before, Rect(0, 0, 200, 60));
  EXPECT_EQ(CountBorders(before, ringColor), 0);

  w.manager.SetFocus(nullptr);
  w.manager.OnFocusKey(kKeyTab, false, false);
  ASSERT_EQ(w.Focused(), "ring");
  zvtest::RecordingCanvas after;
  w.manager.Paint(after, Rect(0, 0, 200, 60));
  ASSERT_EQ(CountBorders(after, ringColor), 1);
  // The ring lies inside the control, with a light edge around it for dark backgrounds.
  EXPECT_EQ(CountBorders(after, 0xFFFFFFFF), 1);
  for (const auto& op : after.ops) {
    if (op.kind == "border" && op.color == ringColor) EXPECT_EQ(op.rect, ring->GetPos().Deflate(Rect(1, 1, 1, 1)));
  }

  w.manager.OnFocusKey(kKeyTab, false, false);
  ASSERT_EQ(w.Focused(), "image");
  zvtest::RecordingCanvas image;
  w.manager.Paint(image, Rect(0, 0, 200, 60));
  EXPECT_EQ(CountBorders(image, ringColor), 0);
  int images = 0;
  for (const auto& op : image.ops) images += op.kind == "image" && op.rect == w.Find(L"image")->GetPos();
  EXPECT_EQ(images, 1);

  // The window system hides marks again (a mouse user's new window): none is drawn.
  w.manager.ShowFocusMark(false);
  zvtest::RecordingCanvas hidden;
  w.manager.Paint(hidden, Rect(0, 0, 200, 60));
  EXPECT_EQ(CountBorders(hidden, ringColor) + CountBorders(hidden, 0xFFFFFFFF), 0);
}

TEST(FocusMark, DefaultRingKeepsContrastOnTheSkinsPaleBackgrounds) {
  Window w("exitTipWnd.xml");
  const Color c = w.manager.FocusColor();
  const auto luminance = [](Color color) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((color >> 16) & 0xFF) + 0.7152 * channel((color >> 8) & 0xFF) +
           0.0722 * channel(color & 0xFF);
  };
  for (Color pale : {0xFFFFFFFFu, 0xFFF5F5F5u}) {
    const double ratio = (luminance(pale) + 0.05) / (luminance(c) + 0.05);
    EXPECT_GE(ratio, 4.5) << std::hex << pale;
  }
}

TEST(WordDelete, CtrlBackspaceStopsAtPathSeparators) {
  struct Case {
    const wchar_t* text;
    size_t caret;
    size_t start;
  } cases[] = {
      {L"C:\\Program Files\\Zelvan", 23, 17}, {L"C:\\Program Files\\", 17, 11}, {L"word", 4, 0},
      {L"a  b", 4, 3},  {L"a  b", 3, 0}, {L"", 0, 0}, {L"abc", 99, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviousWordStart(c.text, c.caret), c.start) << Utils::WideToUtf8(c.text);
}

struct AccRow {
  const char* name;  // control name, or the accessible name where the control has none
  AccRole role;
  const char* accName;
  unsigned state;
};

void ExpectTree(Window& w, const std::vector<AccRow>& rows) {
  const std::vector<AccItem> items = AccessibleItems(w.manager);
  ASSERT_EQ(items.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const std::string controlName = Utils::WideToUtf8(items[i].control->GetName());
    if (!controlName.empty()) EXPECT_EQ(controlName, rows[i].name);
    EXPECT_EQ(items[i].role, rows[i].role);
    EXPECT_EQ(Utils::WideToUtf8(items[i].name), rows[i].accName);
    EXPECT_EQ(items[i].state, rows[i].state);
    EXPECT_FALSE(items[i].rect.IsEmpty());
    EXPECT_EQ(AccessibleChildId(w.manager, items[i].control), static_cast<int>(i) + 1);
  }
}

TEST(AccessibleTree, FirstPageAndExitQuestion) {
  const unsigned F = kAccFocusable;
  Window w("mainWnd.xml");
  w.Find(L"backBtn")->SetVisible(false);
  w.manager.Layout();
  w.Find(L"customeBtn")->SetEnabled(false);
  w.Find(L"defaultInstallBtn")->SetFocus();
  ExpectTree(w, {
                    {"minbtn", AccRole::PushButton, "最小化", F},
                    {"closebtn", AccRole::PushButton, "关闭", F},
                    {"logo", AccRole::Graphic, "ZelvanPDF编辑器", 0},
                    {"defaultInstallBtn", AccRole::PushButton, "立即安装", F | kAccFocused},
                    {"treatyCb", AccRole::CheckButton, "已同意用户许可协议", F | kAccChecked},
                    {"treatyBtn", AccRole::Link, "《用户许可协议》", F},
                    {"languageCombo", AccRole::ComboBox, "语言 / Language", F | kAccCollapsed},
                    {"customeBtn", AccRole::PushButton, "自定义安装", kAccUnavailable},
                });
  Window dialog("exitTipWnd.xml");
  dialog.manager.Layout();
  ExpectTree(dialog, {
                         {"title", AccRole::StaticText, "温馨提示", 0},
                         {"closebtn", AccRole::PushButton, "关闭", F},
                         {"logo", AccRole::Graphic, "", 0},
                         {"question", AccRole::StaticText, "您确定要退出安装吗？", 0},
                         {"okBtn", AccRole::PushButton, "是", F},
                         {"cancelBtn", AccRole::PushButton, "否", F},
                     });
  // The default action is a click; a disabled control has none it can do.
  EXPECT_TRUE(DoDefaultAccessibleAction(dialog.Find(L"okBtn")));
  EXPECT_EQ(dialog.clicks.log, (Names{"okBtn"}));
  EXPECT_FALSE(DoDefaultAccessibleAction(w.Find(L"customeBtn")));
}

// In another language the names of the layout's ids and the actions' names follow the
// text table; without the table they are the Simplified Chinese ones again.
TEST(AccessibleTree, NamesAndActionsInTheLoadedLanguage) {
  Window w("mainWnd.xml");
  TextTable& table = GetTextTable();
  table.Add(101, L"Minimize");
  table.Add(kAccTextPress, L"Press");
  table.Add(kAccTextUncheck, L"Uncheck");
  ApplyTextTableToTree(w.manager.GetRoot(), table);
  AccItem item;
  ASSERT_TRUE(DescribeForAccessibility(w.Find(L"minbtn"), &item));
  EXPECT_EQ(Utils::WideToUtf8(item.name), "Minimize");
  EXPECT_EQ(Utils::WideToUtf8(item.action), "Press");
  ASSERT_TRUE(DescribeForAccessibility(w.Find(L"treatyCb"), &item));
  EXPECT_EQ(Utils::WideToUtf8(item.action), "Uncheck");
  table.Clear();
  ApplyTextTableToTree(w.manager.GetRoot(), table);
  ASSERT_TRUE(DescribeForAccessibility(w.Find(L"minbtn"), &item));
  EXPECT_EQ(Utils::WideToUtf8(item.name), "最小化");
  EXPECT_EQ(Utils::WideToUtf8(item.action), "按下");
}

TEST(AccessibleTree, FolderFieldAndProgressGiveTheirValues) {
  Window w("mainWnd.xml");
  w.ShowPage(1);
  w.Find(L"installDirEdit")->SetText(L"D:\\Apps");
  AccItem item;
  ASSERT_TRUE(DescribeForAccessibility(w.Find(L"installDirEdit"), &item));
  EXPECT_EQ(item.role, AccRole::EditableText);
  EXPECT_EQ(Utils::WideToUtf8(item.name), "安装路径");
  EXPECT_EQ(Utils::WideToUtf8(item.value), "D:\\Apps");
  w.ShowPage(2);
  static_cast<ProgressControl*>(w.Find(L"installPrg")->GetInterface(L"Progress"))->SetValue(42);
  ASSERT_TRUE(DescribeForAccessibility(w.Find(L"installPrg"), &item));
  EXPECT_EQ(item.role, AccRole::ProgressBar);
  EXPECT_EQ(Utils::WideToUtf8(item.name), "安装进度");
  EXPECT_EQ(Utils::WideToUtf8(item.value), "42%");
  // Hidden controls are not in the tree; spacers and containers never are.
  for (const AccItem& a : AccessibleItems(w.manager)) {
    EXPECT_TRUE(a.control->IsVisibleInTree());
    EXPECT_EQ(a.control->GetInterface(L"Container"), nullptr);
  }
}

}  // namespace
}  // namespace zvui

/*
 * Loads the skin's layouts and a few small trees built by hand, lays them out, paints them and
 * compares the rectangles and drawing operations with fixed numbers. LoadedWindow does the setup
 * in the order the manager needs, and its Pos lays out before it reads, so a test can switch the
 * page and ask for a position at once. Painting goes to a recording canvas, whose operations are
 * searched by destination rectangle. The expected numbers come from the skin's layouts and must
 * change along with them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "skin_files.h"
#include "test_host.h"
#include "toolkit/archive/resource_archive.h"
#include "toolkit/core/attributes.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/markup/markup_loader.h"

namespace zvui {
namespace {

// The program's animated controls are a button and a label to the layout.
Control* SequenceStandIns(const std::wstring& name) {
  if (name == L"SequenceButton") return new ButtonControl;
  if (name == L"SequenceLabel") return new LabelControl;
  // A null result leaves the element out of the tree together with its children, as the Declined
  // element in the Markup test shows.
  return nullptr;
}

// A skin window without a real window behind it. The host is declared before the manager and so
// outlives it. The loader lambda keeps its own share of the archive, so the archive stays alive as
// long as the manager holds the loader, although the archive member is destroyed first.
struct LoadedWindow {
  zvtest::RecordingHost host;
  ControlManager manager;
  std::shared_ptr<ResourceArchive> archive = std::make_shared<ResourceArchive>();

  explicit LoadedWindow(const std::string& layout) {
    manager.SetHost(&host);
    // When the archive does not open, no loader is set and construction goes on. Positions can
    // still be checked, since the layout text is read separately, but tests that look for drawn
    // images then fail.
    if (archive->OpenFile(zvtest::SkinArchivePath())) {
      // A local copy is captured because a lambda cannot capture a member by value without going
      // through this.
      auto a = archive;
      manager.SetResourceLoader([a](const std::wstring& name, std::string* bytes) {
        const std::string* found = a->Find(name);
        if (!found) return false;
        *bytes = *found;
        return true;
      });
    }
    std::wstring error;
    // Loading fills in the manager's window settings, so it has to come before the client size,
    // which is taken from them. The root is attached last, when the size it must fill is known.
    auto root = LoadMarkup(zvtest::ReadSkinLayout(layout), manager, SequenceStandIns, &error);
    // An ASSERT returns from its function and cannot be used in a constructor, so a failed load is
    // recorded and the setup continues.
    EXPECT_NE(root, nullptr) << Utils::WideToUtf8(error);
    manager.SetClientSize(manager.Window().size);
    manager.AttachRoot(std::move(root));
  }
  // The destructor's body runs while all members still exist, so the manager lets go of the host
  // before either is destroyed.
  ~LoadedWindow() { manager.SetHost(nullptr); }

  // Lays out first, so changes made since the last layout are included. An unknown name records a
  // failure and gives an empty rectangle, which lets the remaining rows of a table still run.
  Rect Pos(const wchar_t* name) {
    manager.Layout();
    Control* c = manager.FindControl(name);
    EXPECT_NE(c, nullptr) << Utils::WideToUtf8(name);
    return c ? c->GetPos() : Rect();
  }
  void ShowPage(int page) {
    // The text given to GetInterface has to match the type of the cast, since static_cast checks
    // nothing. A failed ASSERT below leaves this helper but not the test that called it.
    auto* tab = static_cast<TabLayout*>(manager.FindControl(L"mainTabLt")->GetInterface(L"TabLayout"));
    ASSERT_NE(tab, nullptr);
    tab->SelectItem(page, false);
  }
};

// One expected position: the page of mainTabLt to select first, then the control's edges as left,
// top, right and bottom in window coordinates, not relative to its parent.
struct RectCase {
  int page;
  const wchar_t* name;
  Rect rect;
};

TEST(MainLayout, PlacesEveryNamedControlOfEveryPage) {
  LoadedWindow w("mainWnd.xml");
  EXPECT_EQ(w.manager.Window().size, (Size{600, 400}));
  EXPECT_EQ(w.manager.Window().caption.bottom, 35);
  EXPECT_EQ(w.manager.Window().roundCorner, (Size{2, 2}));
  ASSERT_NE(w.manager.FindCustomAttribute(L"showshadow"), nullptr);
  // Window attributes outside the built-in set are kept as their raw text, so the colour is
  // compared as a string. One that the layout does not have gives null.
  EXPECT_EQ(*w.manager.FindCustomAttribute(L"ShadowColor"), L"#26003B76");
  EXPECT_EQ(w.manager.FindCustomAttribute(L"shadowimage"), nullptr);
  EXPECT_EQ(w.manager.GetFont(5).size, 40);
  EXPECT_EQ(w.manager.GetFont(-1).size, 14);

  const RectCase cases[] = {
      {0, L"winCtn", Rect(0, 0, 600, 400)},
      {0, L"titleTabLt", Rect(10, 0, 210, 35)},
      {0, L"titleGrpCtn", Rect(548, 10, 588, 25)},
      {0, L"minbtn", Rect(548, 10, 563, 25)},
      {0, L"closebtn", Rect(573, 10, 588, 25)},
      {0, L"mainTabLt", Rect(1, 35, 599, 400)},
      {0, L"defaultInstallBtn", Rect(185, 207, 415, 282)},
      {0, L"treatyCb", Rect(10, 362, 72, 380)},
      {0, L"treatyBtn", Rect(73, 362, 238, 380)},
      {0, L"languageCombo", Rect(403, 362, 487, 380)},
      {0, L"customeBtn", Rect(503, 362, 590, 379)},
      {1, L"installDirEdit", Rect(114, 180, 454, 220)},
      {1, L"chDirBtn", Rect(463, 180, 547, 220)},
      {1, L"createDSCb", Rect(114, 240, 253, 258)},
      {1, L"createQSCb", Rect(261, 240, 400, 258)},
      {1, L"customeInstallBtn", Rect(185, 281, 415, 356)},
      {2, L"progressAnLb", Rect(200, 60, 400, 260)},
      {2, L"progressLb", Rect(20, 305, 580, 331)},
      {2, L"installPrg", Rect(100, 361, 500, 371)},
      {3, L"finishedLbl", Rect(174, 129, 244, 199)},
      {3, L"openProduceBtn", Rect(190, 225, 409, 290)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " " << Utils::WideToUtf8(c.name));
    // One window serves all rows, so each row selects its own page before it measures.
    w.ShowPage(c.page);
    const Rect r = w.Pos(c.name);
    EXPECT_EQ(r, c.rect) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // Pages other than the selected one are hidden from hit testing.
  w.ShowPage(0);
  w.manager.Layout();
  EXPECT_FALSE(w.manager.FindControl(L"installDirEdit")->IsVisibleInTree());
  // The point (300, 240) lies in defaultInstallBtn on page 0 and also in createQSCb on page 1,
  // whose rectangle is 261,240 to 400,258. A hit test that ignored the selected page could return
  // the wrong control.
  EXPECT_EQ(w.manager.FindControlAt(Point{300, 240}), w.manager.FindControl(L"defaultInstallBtn"));
  // The hidden hint keeps no room in the layout, and the main layout has the language
  // selector but no optional title controls.
  EXPECT_FALSE(w.manager.FindControl(L"tipLbl")->IsVisible());
  for (const wchar_t* absent : {L"softNameLbl", L"installLogo", L"bTitleLbl1"})
    EXPECT_EQ(w.manager.FindControl(absent), nullptr);
}

// Each row loads its dialog afresh. The rows depend on each other in places: in MessageBox1Wnd the
// text ends at 116, where the button begins, while in MessageBox2Wnd, which has no button, it runs
// down to the window's bottom at 150.
TEST(DialogLayouts, PlaceButtonsAndTexts) {
  struct DialogCase {
    const char* layout;
    Size size;
    const wchar_t* name;
    Rect rect;
  } cases[] = {
      {"MessageBox1Wnd.xml", {360, 170}, L"closebtn", Rect(333, 7, 348, 22)},
      {"MessageBox1Wnd.xml", {360, 170}, L"okBtn", Rect(130, 116, 230, 150)},
      {"MessageBox1Wnd.xml", {360, 170}, L"textLbl", Rect(1, 30, 359, 116)},
      {"MessageBox2Wnd.xml", {360, 150}, L"textLbl", Rect(1, 30, 359, 150)},
      {"exitTipWnd.xml", {400, 180}, L"okBtn", Rect(170, 129, 270, 159)},
      {"exitTipWnd.xml", {400, 180}, L"cancelBtn", Rect(280, 129, 380, 159)},
      {"NetworkTipWnd.xml", {360, 150}, L"okBtn", Rect(128, 96, 232, 130)},
      {"InstalledPathTipWnd.xml", {400, 180}, L"cancelBtn", Rect(51, 127, 183, 161)},
      {"InstalledPathTipWnd.xml", {400, 180}, L"okBtn", Rect(217, 127, 349, 161)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layout << " " << Utils::WideToUtf8(c.name));
    LoadedWindow w(c.layout);
    EXPECT_EQ(w.manager.Window().size, c.size);
    EXPECT_EQ(w.manager.Window().caption.bottom, 30);
    const Rect r = w.Pos(c.name);
    EXPECT_EQ(r, c.rect) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  LoadedWindow box2("MessageBox2Wnd.xml");
  EXPECT_EQ(box2.manager.FindControl(L"okBtn"), nullptr);
}

TEST(BoxLayout, NumbersBeyondAnyScreenAreHeldToTheLayoutRange) {
  // Sizes and paddings near INT_MAX, as a damaged layout may write them, would
  // overflow the layout's sums.
  zvtest::RecordingHost host;
  ControlManager manager;
  manager.SetHost(&host);
  auto row = std::make_unique<HorizontalLayout>();
  std::vector<Control*> items;
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_unique<Control>();
    c->SetAttribute(L"width", L"2147483647");
    c->SetAttribute(L"padding", L"2147483647,0,2147483647,0");
    // Add takes ownership and returns the plain pointer, which stays usable after the row has
    // moved into the manager because the control itself does not move.
    items.push_back(row->Add(std::move(c)));
  }
  manager.SetClientSize(Size{200, 40});
  manager.AttachRoot(std::move(row));
  // The left padding alone already reaches the limit, so an item starts at kMaxCoordinate, and its
  // width cannot push the right edge further. The result is zero width at full height, the same
  // for all three items, instead of positions that wrap to negative numbers.
  for (Control* c : items) EXPECT_EQ(c->GetPos(), Rect(kMaxCoordinate, 0, kMaxCoordinate, 40));
  manager.SetHost(nullptr);
}

TEST(BoxLayout, SharesRoomAmongFlexibleItemsAndHonoursPaddingAndLimits) {
  zvtest::RecordingHost host;
  ControlManager manager;
  manager.SetHost(&host);
  auto row = std::make_unique<HorizontalLayout>();
  row->SetInset(Rect(2, 3, 4, 5));
  // Adds one control to the row. A width of 0 marks it as flexible, and the default maximum is far
  // above the 200 pixels of the window, so it sets no limit here.
  auto add = [&](int width, Rect padding = Rect(), int minW = 0, int maxW = 99999) {
    auto c = std::make_unique<Control>();
    c->SetFixedWidth(width);
    c->SetPadding(padding);
    c->SetMinWidth(minW);
    c->SetMaxWidth(maxW);
    return row->Add(std::move(c));
  };
  Control* fixed = add(50, Rect(5, 1, 0, 2));
  Control* flexA = add(0);
  Control* capped = add(0, Rect(), 0, 20);
  Control* flexB = add(0);
  Control* hidden = add(30);
  // Its fixed width of 30 must not be taken from the room either: if it were, 109 and not 139
  // would be left for the flexible items.
  hidden->SetVisible(false);
  manager.SetClientSize(Size{200, 40});
  // Positions are read below without a call to Layout, so attaching a root when the client size is
  // set must leave the tree laid out.
  manager.AttachRoot(std::move(row));
  // Inner: x 2..196, y 3..35. Fixed 50 plus padding 5 leaves 139 for three flexible
  // items: 46 each; the capped one keeps 20 and the last takes the rest.
  EXPECT_EQ(fixed->GetPos(), Rect(7, 4, 57, 33));
  EXPECT_EQ(flexA->GetPos(), Rect(57, 3, 103, 35));
  EXPECT_EQ(capped->GetPos(), Rect(103, 3, 123, 35));
  // 139 - 46 - 20 = 73, so this item is 73 wide and ends exactly at 196. It takes up both what the
  // capped item gave back and the pixel lost when 139 was divided by three.
  EXPECT_EQ(flexB->GetPos(), Rect(123, 3, 196, 35));
  EXPECT_TRUE(hidden->GetPos().IsEmpty());
  manager.SetHost(nullptr);
}

TEST(Painting, DrawsImagesAtTheirPlacesAndSkipsMissingOnes) {
  LoadedWindow w("mainWnd.xml");
  zvtest::RecordingCanvas canvas;
  w.manager.Paint(canvas, Rect(0, 0, 600, 400));
  // Finds the first image drawn at exactly this rectangle, or null. The pointer leads into
  // canvas.ops, so it must not be used after the list is cleared for the next paint.
  auto findImage = [&](Rect dest) -> const zvtest::PaintOp* {
    for (const auto& op : canvas.ops)
      if (op.kind == "image" && op.rect == dest) return &op;
    return nullptr;
  };
  const auto* bg = findImage(Rect(0, 0, 600, 400));
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->imageWidth, 600);
  const auto* check = findImage(Rect(10, 362, 28, 380));  // dest='0,0,18,18' of treatyCb
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->imageWidth, 18);
  const auto* link = findImage(Rect(503, 363, 590, 379));  // dest='0,1,87,17' clipped to the control
  ASSERT_NE(link, nullptr);
  // The source is 16 high, like the destination from 363 to 379, so the image is drawn without
  // scaling.
  EXPECT_EQ(link->source, Rect(0, 0, 87, 16));
  const auto* text = canvas.FindText(L"已同意");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->color, 0xFF1A1A1Au);  // selected text colour
  EXPECT_EQ(text->rect, Rect(30, 362, 72, 378));
  EXPECT_EQ(text->fontSize, 14);

  // A background image the archive does not have draws nothing.
  w.ShowPage(2);
  Control* spinner = w.manager.FindControl(L"progressAnLb");
  spinner->SetBkImage(L"res\\mainWnd\\progressAnimate\\000.png");
  // The canvas keeps adding to its list, so without this an image from an earlier paint could
  // satisfy the next search.
  canvas.ops.clear();
  w.manager.Paint(canvas, Rect(0, 0, 600, 400));
  EXPECT_EQ(findImage(Rect(200, 60, 400, 260)), nullptr);
  // The counterpart with an image the archive has: it shows that the control is on the visible
  // page and does paint at that rectangle, so the null result before came from the missing file.
  spinner->SetBkImage(L"res\\mainWnd\\progressAnimate\\001.png");
  canvas.ops.clear();
  w.manager.Paint(canvas, Rect(0, 0, 600, 400));
  EXPECT_NE(findImage(Rect(200, 60, 400, 260)), nullptr);

  // The bar fill reveals the left part of the fill image rather than squeezing it.
  auto* bar = static_cast<ProgressControl*>(w.manager.FindControl(L"installPrg")->GetInterface(L"Progress"));
  ASSERT_NE(bar, nullptr);
  bar->SetValue(50);
  canvas.ops.clear();
  w.manager.Paint(canvas, Rect(0, 0, 600, 400));
  // The bar spans x 100 to 500, so a value of 50 fills 200 of its 400 pixels, up to 300. The
  // source is 200 wide as well; a squeezed fill would show the whole image's width there.
  const auto* fill = findImage(Rect(100, 361, 300, 371));
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->source, Rect(0, 0, 200, 10));
}

// Takes one button through normal, hovered, pressed and disabled. The images are compared by
// pointer, which works because the cache returns the same entry for the same path as long as it is
// not released.
TEST(Painting, ButtonsShowTheImageOfTheirState) {
  LoadedWindow w("mainWnd.xml");
  Control* button = w.manager.FindControl(L"customeBtn");
  ASSERT_NE(button, nullptr);
  w.manager.Layout();
  const Rect at = button->GetPos();
  const Point inside{at.left + 5, at.top + 5};
  // Paints just the button's area onto a fresh canvas, so no earlier state can be found. The
  // rectangle is the link image's place in the button, from 1 to 17 below its top edge.
  auto drawn = [&]() -> const Image* {
    zvtest::RecordingCanvas canvas;
    w.manager.Paint(canvas, at);
    for (const auto& op : canvas.ops)
      if (op.kind == "image" && op.rect == Rect(at.left, at.top + 1, at.right, at.top + 17)) return op.image;
    return nullptr;
  };
  auto image = [&](int n) {
    return w.manager.Images().Get(L"res\\mainWnd\\customeBtn" + std::to_wstring(n) + L".png");
  };
  const Image* normal = image(1);
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(drawn(), normal);
  w.manager.OnMouseMove(inside, 1);
  EXPECT_EQ(drawn(), image(2));
  w.manager.OnButtonDown(inside, 2);
  EXPECT_EQ(drawn(), image(3));
  w.manager.OnButtonUp(inside, 3);
  // After the release the pointer is still over the button, so it has to be moved away before the
  // normal image can be expected.
  w.manager.OnMouseMove(Point{1, 1}, 4);
  EXPECT_EQ(drawn(), normal);
  button->SetEnabled(false);
  EXPECT_EQ(drawn(), image(4));
  EXPECT_NE(image(2), normal);
}

TEST(Markup, AsksTheFactoryForUnknownElementsAndRejectsNonLayouts) {
  const std::string layout = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,30" sizebox="1,2,3,4" mininfo="100,50" Custom="Value">
  <Font id="3" name="微软雅黑" size="12" bold="true" underline="true" />
  <Default name="Button" value="height=&quot;22&quot; textcolor=&quot;#FF112233&quot;" />
  <VerticalLayout name="root" inset="1,2,3,4">
    <Button name="plain" />
    <Button name="own" height="30" />
    <Fancy name="fancy" width="40" />
    <Declined name="gone"><Button name="inner" /></Declined>
  </VerticalLayout>
</Window>)";
  ControlManager manager;
  std::vector<std::wstring> asked;
  // Called for elements the loader does not know itself, which is why the log holds neither
  // VerticalLayout nor Button. Declined gets null, and the button inside it must vanish with it.
  auto factory = [&](const std::wstring& name) -> Control* {
    asked.push_back(name);
    return name == L"Fancy" ? new LabelControl : nullptr;
  };
  std::wstring error;
  auto root = LoadMarkup(layout, manager, factory, &error);
  ASSERT_NE(root, nullptr) << Utils::WideToUtf8(error);
  manager.SetClientSize(manager.Window().size);
  manager.AttachRoot(std::move(root));
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"Fancy", L"Declined"}));
  EXPECT_NE(manager.FindControl(L"fancy"), nullptr);
  EXPECT_EQ(manager.FindControl(L"gone"), nullptr);
  EXPECT_EQ(manager.FindControl(L"inner"), nullptr);
  EXPECT_EQ(manager.Window().sizeBox, Rect(1, 2, 3, 4));
  EXPECT_EQ(manager.Window().minInfo, (Size{100, 50}));
  // The layout writes this attribute as Custom, so the lookup must ignore case.
  EXPECT_EQ(manager.GetCustomAttribute(L"custom"), L"Value");
  EXPECT_TRUE(manager.GetFont(3).bold);
  EXPECT_TRUE(manager.GetFont(3).underline);
  // Defaults apply first; the element's own attributes win.
  auto* plain = static_cast<ButtonControl*>(manager.FindControl(L"plain")->GetInterface(L"Button"));
  EXPECT_EQ(plain->GetFixedHeight(), 22);
  EXPECT_EQ(plain->GetTextColor(), 0xFF112233u);
  EXPECT_EQ(manager.FindControl(L"own")->GetFixedHeight(), 30);
  // The window is 300 wide and the inset is 1,2,3,4: x runs from 1 to 300 - 3 = 297, and y from 2
  // to 2 + 22 = 24 with the default height.
  EXPECT_EQ(manager.FindControl(L"plain")->GetPos(), Rect(1, 2, 297, 24));

  struct Bad {
    const char* what;
    std::string xml;
  } bad[] = {
      {"not XML", "<Window><VerticalLayout>"},
      {"other root", "<Layout><VerticalLayout/></Layout>"},
      {"no root control", "<Window size=\"1,1\"><Font id=\"0\" size=\"12\"/></Window>"},
      {"empty", ""},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    // A new manager for each row, so nothing from the successful load above can hide a failure.
    // Each rejected layout must give both a null root and a message.
    ControlManager other;
    std::wstring message;
    EXPECT_EQ(LoadMarkup(b.xml, other, nullptr, &message), nullptr);
    EXPECT_FALSE(message.empty());
  }
}

}  // namespace
}  // namespace zvui

// The animated controls inside a real control tree built from the shipped main layout,
// with a host whose timers the test fires by hand.
#include "ui/sequence_controls.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/core/canvas.h"
#include "toolkit/core/container.h"
#include "toolkit/core/manager.h"
#include "toolkit/markup/markup_loader.h"

namespace {

// Records timers instead of running them, so time passes only when a test calls OnTimer. An entry
// lives from StartTimer to StopTimer, which makes the map the list of running timers with their
// periods. Starting a key again replaces its period.
class TimerHost : public zvui::ManagerHost {
 public:
  void InvalidateRect(const zvui::Rect&) override {}
  bool StartTimer(uintptr_t key, unsigned periodMs) override {
    timers[key] = periodMs;
    return true;
  }
  void StopTimer(uintptr_t key) override { timers.erase(key); }
  void WakeForQueuedNotify() override {}
  std::map<uintptr_t, unsigned> timers;
};

// Counts per sending control, so the notifications of two animations that run side by side stay
// apart. A control seen for the first time starts at 0.
struct TimerNotifications : zvui::NotifyListener {
  void Notify(zvui::NotifyMsg& msg) override {
    if (msg.type == L"timer") ++count[msg.sender];
  }
  std::map<zvui::Control*, int> count;
};

// A path that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes of
// the markup unchanged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SequenceControls : public testing::Test {
 protected:
  // The host comes first because auto-starting controls ask it for timers while the tree is being
  // set up. CreateSequenceControl lets the loader build the two animated classes. A failed ASSERT
  // here ends only Load, and the calling test goes on.
  void Load(const std::string& xml) {
    manager.SetHost(&host);
    manager.AddNotifier(&notifications);
    std::wstring error;
    auto root = zvui::LoadMarkup(xml, manager, zvui::CreateSequenceControl, &error);
    ASSERT_TRUE(root) << std::string(error.begin(), error.end());
    manager.AttachRoot(std::move(root));
  }
  // Gives null both for an unknown name and for a control without that interface. The cast itself
  // is unchecked, so T has to be the class that interfaceName stands for.
  template <class T>
  T* Find(const wchar_t* name, const wchar_t* interfaceName) {
    zvui::Control* control = manager.FindControl(name);
    return control ? static_cast<T*>(control->GetInterface(interfaceName)) : nullptr;
  }
  // The timer key that appeared with the last start.
  uintptr_t NewKey(const std::map<uintptr_t, unsigned>& before) {
    for (const auto& entry : host.timers)
      if (!before.count(entry.first)) return entry.first;
    // Zero stands for no new timer. If several were added since the snapshot, the smallest key is
    // returned.
    return 0;
  }
  // Fires one timer `times` times and records the control's image after each expiry.
  std::vector<std::wstring> Fire(uintptr_t key, zvui::Control* control, int times) {
    std::vector<std::wstring> images;
    // An animation that stops itself removes its timer, which ends the loop early. The list can
    // thus be shorter than asked for, but it still includes the expiry that stopped it.
    for (int i = 0; i < times && host.timers.count(key); ++i) {
      manager.OnTimer(key);
      images.push_back(control->GetBkImage());
    }
    return images;
  }

  // The manager keeps using the host and the listener, so it is declared last and destroyed first.
  TimerHost host;
  TimerNotifications notifications;
  zvui::ControlManager manager;
};

// The skin folder of the source tree as the window's byte loader.
bool LoadSkinFile(const std::wstring& name, std::string* bytes) {
  std::string path = ZV_SKIN_DIR "/";
  for (wchar_t c : name) path.push_back(c == L'\\' ? '/' : static_cast<char>(c));
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream data;
  data << in.rdbuf();
  *bytes = data.str();
  return true;
}

// Paints nothing: the controls still ask the image cache for what they draw.
class NullCanvas : public zvui::Canvas {
 public:
  void FillRect(const zvui::Rect&, zvui::Color, int, int) override {}
  void DrawBorder(const zvui::Rect&, int, zvui::Color, int, int) override {}
  void DrawImage(const zvui::Image&, const zvui::ImageDraw&) override { ++images; }
  void DrawText(const std::wstring&, const zvui::Rect&, zvui::Color, const zvui::FontInfo&, unsigned) override {}
  zvui::Size MeasureText(const std::wstring&, const zvui::FontInfo&, unsigned, int) override { return {}; }
  void PushClip(const zvui::Rect&) override {}
  void PopClip() override {}
  int images = 0;
};

// Builds the expected image name with three digits: folder progressAnimate and 7 give
// res\mainWnd\progressAnimate\007.png.
std::wstring Frame(const wchar_t* folder, int n) {
  wchar_t name[128];
  std::swprintf(name, 128, L"res\\mainWnd\\%ls\\%03d.png", folder, n);
  return name;
}

TEST_F(SequenceControls, ShippedMainLayout) {
  Load(ReadFile(ZV_SKIN_DIR "/mainWnd.xml"));
  auto* install = Find<zvui::CSequenceButtonUI>(L"defaultInstallBtn", L"SequenceButton");
  auto* custom = Find<zvui::CSequenceButtonUI>(L"customeInstallBtn", L"SequenceButton");
  auto* progress = Find<zvui::CSequenceLabelUI>(L"progressAnLb", L"SequenceLabel");
  auto* finished = Find<zvui::CSequenceLabelUI>(L"finishedLbl", L"SequenceLabel");
  ASSERT_TRUE(install && custom && progress && finished);
  EXPECT_EQ(install->GetClass(), L"SequenceButton");
  EXPECT_EQ(progress->GetClass(), L"SequenceLabel");
  EXPECT_NE(install->GetInterface(L"Button"), nullptr);  // still a button to the toolkit
  EXPECT_NE(progress->GetInterface(L"Label"), nullptr);
  EXPECT_EQ(install->GetInterface(L"SequenceLabel"), nullptr);
  EXPECT_EQ(install->GetCount(), 50u);
  EXPECT_EQ(install->GetSpan(), 60);
  EXPECT_EQ(progress->GetCount(), 92u);
  EXPECT_EQ(progress->GetSpan(), 30);
  EXPECT_EQ(finished->GetCount(), 34u);
  EXPECT_EQ(finished->GetSpan(), 30);
  EXPECT_FALSE(finished->Sequence().loop);
  EXPECT_EQ(install->GetText(), custom->GetText());  // base attributes still reach the button

  // Only the two auto-starting buttons run after initialisation, at 60 ms.
  ASSERT_EQ(host.timers.size(), 2u);
  EXPECT_TRUE(manager.HasTimer(install, kSequenceTimerId));
  EXPECT_TRUE(manager.HasTimer(custom, kSequenceTimerId));
  EXPECT_FALSE(manager.HasTimer(progress, kSequenceTimerId));
  EXPECT_FALSE(manager.HasTimer(finished, kSequenceTimerId));
  // The map does not say which key belongs to which button, so each timer is fired once. The key
  // after which the install button shows frame 0 is its own; the check on installKey keeps the
  // other timer from replacing it. Both buttons have now made one step.
  uintptr_t installKey = 0;
  for (const auto& entry : host.timers) {
    EXPECT_EQ(entry.second, 60u);
    manager.OnTimer(entry.first);
    if (install->GetBkImage() == Frame(L"installBtnAnimate", 0) && !installKey) installKey = entry.first;
  }
  ASSERT_NE(installKey, 0u);

  // Breathing: 1 .. 49, 48 .. 1, 0: a cycle of 98 steps of 60 ms (5.88 s).
  const std::vector<std::wstring> cycle = Fire(installKey, install, 98);
  // Frame 0 was shown while looking for the key, so entry i holds frame i + 1 on the way up and 97
  // - i on the way down: entry 48 is frame 49, entry 96 is frame 1.
  ASSERT_EQ(cycle.size(), 98u);
  EXPECT_EQ(cycle[48], Frame(L"installBtnAnimate", 49));
  EXPECT_EQ(cycle[49], Frame(L"installBtnAnimate", 48));
  EXPECT_EQ(cycle[96], Frame(L"installBtnAnimate", 1));
  EXPECT_EQ(cycle[97], Frame(L"installBtnAnimate", 0));
  // One expiry from the search for the key and 98 from the cycle.
  EXPECT_EQ(notifications.count[install], 99);  // every expiry still notifies the window

  // The progress animation starts on restart, at 30 ms, and wraps after 000 .. 091.
  auto before = host.timers;
  progress->Restart();
  const uintptr_t progressKey = NewKey(before);
  ASSERT_NE(progressKey, 0u);
  EXPECT_EQ(host.timers[progressKey], 30u);
  // 92 expiries show each frame once; the other two show 0 and 1 again, so entry 92 is the first
  // after the wrap.
  std::vector<std::wstring> frames = Fire(progressKey, progress, 94);
  EXPECT_EQ(frames[0], Frame(L"progressAnimate", 0));
  EXPECT_EQ(frames[91], Frame(L"progressAnimate", 91));
  EXPECT_EQ(frames[92], Frame(L"progressAnimate", 0));
  // Restarting a running label begins at frame 0 and keeps its timer and period.
  Fire(progressKey, progress, 7);
  progress->Restart();
  EXPECT_TRUE(manager.HasTimer(progress, kSequenceTimerId));
  // A restart may keep the timer's key or get a new one, and the test accepts both.
  const uintptr_t runningKey = host.timers.count(progressKey) ? progressKey : NewKey(before);
  ASSERT_TRUE(host.timers.count(runningKey));
  EXPECT_EQ(host.timers[runningKey], 30u);
  // Two buttons and this label: the restart left no second timer behind.
  EXPECT_EQ(host.timers.size(), 3u);
  EXPECT_EQ(Fire(runningKey, progress, 1)[0], Frame(L"progressAnimate", 0));
  // The owner stops it through the toolkit.
  progress->KillTimer(kSequenceTimerId);
  EXPECT_FALSE(manager.HasTimer(progress, kSequenceTimerId));

  // The finish animation plays 000 .. 033 once and stays on 033.
  before = host.timers;
  finished->Restart();
  const uintptr_t finishedKey = NewKey(before);
  frames = Fire(finishedKey, finished, 100);
  // 34 expiries show the frames and the 35th stops the timer without changing the image, so frame
  // 33 is recorded twice and Fire ends long before its 100.
  ASSERT_EQ(frames.size(), 35u);
  EXPECT_EQ(frames[0], Frame(L"finishedAnimate", 0));
  EXPECT_EQ(frames[33], Frame(L"finishedAnimate", 33));
  EXPECT_EQ(frames[34], Frame(L"finishedAnimate", 33));
  EXPECT_FALSE(manager.HasTimer(finished, kSequenceTimerId));
}

// Frames are decoded as the sequence comes to them and let go behind it: while the
// progress animation plays through twice on its page, at most the frame shown and the
// ones ahead of it are decoded; every frame shown was decoded before its paint; leaving
// the page lets them all go, and the page's other images decode again when it returns.
TEST_F(SequenceControls, PlaysFromASmallRingOfDecodedFrames) {
  manager.SetResourceLoader(LoadSkinFile);
  manager.SetClientSize(zvui::Size{600, 400});
  Load(ReadFile(ZV_SKIN_DIR "/mainWnd.xml"));
  auto* tabs = static_cast<zvui::TabLayout*>(manager.FindControl(L"mainTabLt")->GetInterface(L"TabLayout"));
  auto* progress = Find<zvui::CSequenceLabelUI>(L"progressAnLb", L"SequenceLabel");
  ASSERT_TRUE(tabs && progress);
  zvui::ImageCache& images = manager.Images();
  EXPECT_EQ(images.DecodedCount(), 0u);  // nothing before the first paint
  NullCanvas canvas;
  const zvui::Rect window(0, 0, 600, 400);
  manager.Paint(canvas, window);
  const size_t firstPage = images.DecodedCount();
  EXPECT_GT(firstPage, 0u);
  EXPECT_TRUE(images.IsDecoded(L"res\\mainWnd\\logo1.png"));

  tabs->SelectItem(2, false);
  auto countFrames = [&] {
    size_t n = 0;
    for (int i = 0; i < 92; ++i) n += images.IsDecoded(Frame(L"progressAnimate", i)) ? 1 : 0;
    return n;
  };
  auto before = host.timers;
  progress->Restart();
  const uintptr_t key = NewKey(before);
  ASSERT_NE(key, 0u);
  const uint64_t decodesBefore = images.DecodeCount();
  size_t most = 0;
  for (int i = 0; i < 2 * 92; ++i) {
    manager.OnTimer(key);
    // The shipped animation has no frame 000: that step shows nothing, as before.
    const std::wstring shown = progress->GetBkImage();
    const std::wstring next = Frame(L"progressAnimate", (i + 1) % 92);
    std::string bytes;
    ASSERT_EQ(images.IsDecoded(shown), LoadSkinFile(shown, &bytes)) << i;
    EXPECT_EQ(images.IsDecoded(next), LoadSkinFile(next, &bytes)) << i;  // decoded ahead
    manager.Paint(canvas, window);
    most = std::max(most, countFrames());
  }
  EXPECT_EQ(most, 1 + zvui::kSequenceFramesAhead);
  // The second pass decoded every frame again: none was kept from the first.
  EXPECT_GE(images.DecodeCount() - decodesBefore, 2u * 91);
  EXPECT_EQ(progress->Player().Times().Count(), 2u * 92);  // each frame decoded and drawn once

  // The page left: the next step lets the frames go.
  const uint64_t mark = images.Mark();
  tabs->SelectItem(3, false);
  manager.Paint(canvas, window);
  manager.OnTimer(key);
  EXPECT_EQ(countFrames(), 0u);
  EXPECT_TRUE(progress->Player().Decoded().empty());
  // Release by page: what the finish page did not draw goes, and comes back on demand.
  images.ReleaseUnusedSince(mark);
  EXPECT_FALSE(images.IsDecoded(L"res\\mainWnd\\logo1.png"));
  EXPECT_LT(images.DecodedCount(), firstPage);
  tabs->SelectItem(0, false);
  const uint64_t decodesAtReturn = images.DecodeCount();
  manager.Paint(canvas, window);
  EXPECT_TRUE(images.IsDecoded(L"res\\mainWnd\\logo1.png"));
  EXPECT_GT(images.DecodeCount(), decodesAtReturn);
}

// A label without sequencebkimage still gets its timer and notifies the window, but its own image
// stays. The button covers markup values that differ from the defaults, among them an AutoStart of
// yes, which counts as on.
TEST_F(SequenceControls, WithoutPatternTimersOnlyNotify) {
  Load(R"(<Window size="100,100"><VerticalLayout>
            <SequenceLabel name="still" sequencecount="10" autostart="true" bkimage="x.png" />
            <SequenceButton name="fast" sequencebkimage="f%d" sequencecount="3" sequencespan="15"
                            sequenceround="false" AutoStart="yes" text="go" />
          </VerticalLayout></Window>)");
  auto* still = Find<zvui::CSequenceLabelUI>(L"still", L"SequenceLabel");
  auto* fast = Find<zvui::CSequenceButtonUI>(L"fast", L"SequenceButton");
  ASSERT_TRUE(still && fast);
  EXPECT_EQ(fast->GetText(), L"go");
  ASSERT_EQ(host.timers.size(), 2u);
  // Walks a copy of the map, because an expiry that stops a timer would erase an entry from the
  // host's map in the middle of the loop.
  for (int i = 0; i < 4; ++i)
    for (const auto& entry : std::map<uintptr_t, unsigned>(host.timers)) manager.OnTimer(entry.first);
  EXPECT_EQ(still->GetBkImage(), L"x.png");
  EXPECT_EQ(notifications.count[still], 4);
  EXPECT_TRUE(manager.HasTimer(still, kSequenceTimerId));
  EXPECT_EQ(fast->GetBkImage(), L"f0");  // f0 f1 f2 f0: wraps, not round
  EXPECT_EQ(fast->GetSpan(), 15);
}

}  // namespace

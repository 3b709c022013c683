// Real windows at other scales: the system tells a per-monitor aware window its new DPI
// with WM_DPICHANGED, which these tests send to real windows on the test display.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/core/container.h"
#include "toolkit/core/image_resample.h"
#include "toolkit/core/resources.h"
#include "toolkit/win32/skin_window.h"
#include "toolkit/win32/toolkit_win.h"
#include "toolkit/win32/window_shadow.h"
#include "base/text.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

namespace zvui {
namespace {

bool Pump(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  MSG msg;
  while (!done()) {
    if (GetTickCount() - start > 2000) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (SkinWindow::TranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// The client area as the window paints it (0x00RRGGBB per pixel, top row first).
struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }

  bool SavePng(const std::string& path) const {
    std::vector<unsigned char> rgb;
    for (uint32_t p : pixels) {
      rgb.push_back((p >> 16) & 0xFF);
      rgb.push_back((p >> 8) & 0xFF);
      rgb.push_back(p & 0xFF);
    }
    std::string bytes;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &bytes, width, height, 3, rgb.data(), width * 3);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }
};

Shot TakeShot(HWND wnd) {
  RECT rc;
  GetClientRect(wnd, &rc);
  Shot shot;
  shot.width = rc.right;
  shot.height = rc.bottom;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = shot.width;
  bi.bmiHeader.biHeight = -shot.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all = {0, 0, shot.width, shot.height};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SendMessageW(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem), PRF_CLIENT);
  GdiFlush();
  const auto* p = static_cast<const uint32_t*>(bits);
  shot.pixels.assign(p, p + static_cast<size_t>(shot.width) * shot.height);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return shot;
}

// What the system sends when the window reaches a monitor of another DPI: the DPI and
// a suggested rectangle of the window's size at that DPI.
RECT MoveToDpi(SkinWindow& w, int dpi) {
  RECT rc;
  GetWindowRect(w, &rc);
  const Size size = DpiScale(dpi).ToDevice(w.GetManager().Window().size);
  RECT suggested = {rc.left + 5, rc.top + 3, rc.left + 5 + size.cx, rc.top + 3 + size.cy};
  SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  return suggested;
}

std::string EncodePng(const std::vector<uint32_t>& argb, int w, int h) {
  std::vector<unsigned char> rgba;
  for (uint32_t p : argb) {
    rgba.push_back((p >> 16) & 0xFF);
    rgba.push_back((p >> 8) & 0xFF);
    rgba.push_back(p & 0xFF);
    rgba.push_back(p >> 24);
  }
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

void WriteTestFile(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
}

// A small skin in plain files: a picture whose @2x twin is a 1-pixel checker of red and
// blue (its 1x file is plain green, so a scaled 1x image shows), a button and a large
// letter for measuring text.
class FileSkinWindow : public SkinWindow {
 public:
  const wchar_t* GetWindowClassName() const override { return L"ZvDpiTestWindow"; }
  std::wstring GetSkinFile() override { return L"dpi.xml"; }
  void Notify(NotifyMsg& msg) override {
    if (msg.type == L"click" && msg.sender) clicks.push_back(Utils::WideToUtf8(msg.sender->GetName()));
  }
  std::vector<std::string> clicks;
};

constexpr int kPicW = 40, kPicH = 30;
uint32_t TwinPixel(int x, int y) { return (x + y) % 2 ? 0xFFFF0000u : 0xFF0000FFu; }

class DpiWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetInstance(GetModuleHandleW(nullptr));
    SetArchiveType(kArchiveType7z);
    WindowShadow::Initialize(GetModuleHandleW(nullptr));
  }
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    m_Folder = std::wstring(temp) + L"zv-dpi-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(m_Folder.c_str(), nullptr);
    WriteTestFile(m_Folder + L"dpi.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,200" caption="0,0,0,30" roundcorner="6,6">
  <Font id="0" name="微软雅黑" size="20" default="true" />
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="40">
      <Control />
      <Button name="okBtn" width="60" height="24" padding="0,8,10,8" bkcolor="#FF808080" />
    </HorizontalLayout>
    <Label name="pic" width="40" height="30" padding="20,10,0,0" bkimage="pic.png" />
    <Label name="ink" width="80" height="40" padding="20,10,0,0" text="S" textcolor="#FF000000" />
  </VerticalLayout>
</Window>)");
    std::vector<uint32_t> plain(kPicW * kPicH, 0xFF00FF00u), twin(kPicW * kPicH * 4);
    for (int y = 0; y < kPicH * 2; ++y)
      for (int x = 0; x < kPicW * 2; ++x) twin[y * kPicW * 2 + x] = TwinPixel(x, y);
    WriteTestFile(m_Folder + L"pic.png", EncodePng(plain, kPicW, kPicH));
    WriteTestFile(m_Folder + L"pic@2x.png", EncodePng(twin, kPicW * 2, kPicH * 2));
    m_OldPath = GetResourcePath();
    SetResourcePath(m_Folder);
  }
  void TearDown() override {
    SetResourcePath(m_OldPath);
    for (const wchar_t* f : {L"dpi.xml", L"pic.png", L"pic@2x.png"}) DeleteFileW((m_Folder + f).c_str());
    RemoveDirectoryW(m_Folder.c_str());
  }

  std::wstring m_Folder, m_OldPath;
};

// The bounding box of a letter's dark pixels inside the label's device rectangle.
struct Ink {
  int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
  int Height() const { return bottom - top + 1; }
};

Ink FindInk(const Shot& shot, const Rect& r) {
  Ink ink;
  auto isDark = [&](int x, int y) { return (shot.At(x, y) & 0xFF) < 128 && ((shot.At(x, y) >> 8) & 0xFF) < 128; };
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (isDark(x, y)) {
        ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
        ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
      }
  return ink;
}

TEST_F(DpiWindowTest, WmDpiChangedScalesTheWindowItsImagesTextAndHitTests) {
  FileSkinWindow w;
  ASSERT_NE(w.Create(nullptr, L"dpi", WS_POPUP | WS_VISIBLE, 0), nullptr);
  ControlManager& m = w.GetManager();
  const Rect pic = m.FindControl(L"pic")->GetPos(), ink = m.FindControl(L"ink")->GetPos();
  const Rect ok = m.FindControl(L"okBtn")->GetPos();
  ASSERT_EQ(pic, Rect(20, 50, 60, 80));

  // The DPI the window already has changes nothing (the suggested size would assume
  // that the window was at another).
  RECT before, after;
  GetWindowRect(w, &before);
  RECT bigger = {before.left + 7, before.top, before.left + 7 + 450, before.top + 300};
  SendMessageW(w, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&bigger));
  GetWindowRect(w, &after);
  EXPECT_TRUE(EqualRect(&before, &after));

  Ink ink96;
  for (int dpi : {96, 120, 144, 192, 96}) {
    SCOPED_TRACE(testing::Message() << "dpi " << dpi);
    const DpiScale s(dpi);
    if (dpi != m.GetScale().Dpi()) {
      const RECT suggested = MoveToDpi(w, dpi);
      RECT moved;
      GetWindowRect(w, &moved);
      EXPECT_EQ(moved.left, suggested.left);
    }
    EXPECT_EQ(m.GetScale(), s);
    RECT rc;
    GetWindowRect(w, &rc);
    EXPECT_EQ(rc.right - rc.left, s.ToDevice(300));
    EXPECT_EQ(rc.bottom - rc.top, s.ToDevice(200));
    // The tree keeps its layout: the same rectangles in layout units.
    EXPECT_EQ(m.GetClientSize(), (Size{300, 200}));
    EXPECT_EQ(m.FindControl(L"pic")->GetPos(), pic);

    // Hit tests at device positions: the caption band drags, the button is a button.
    const Point okAt = s.ToDevice(Point{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2});
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(rc.left + s.ToDevice(100), rc.top + s.ToDevice(10))),
              HTCAPTION);
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(rc.left + okAt.x, rc.top + okAt.y)), HTCLIENT);
    // The last device pixel of the button's row still clicks it (the layout edge at 96 DPI
    // would miss it by the scale's extra pixels).
    const Point okEdge{s.ToDevice(ok.right) - 1, okAt.y};
    w.clicks.clear();
    for (Point at : {okAt, okEdge}) {
      const LPARAM lp = MAKELPARAM(at.x, at.y);
      PostMessageW(w, WM_MOUSEMOVE, 0, lp);
      PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, lp);
      PostMessageW(w, WM_LBUTTONUP, 0, lp);
    }
    ASSERT_TRUE(Pump([&] { return w.clicks.size() >= 2; }));
    EXPECT_EQ(w.clicks, (std::vector<std::string>{"okBtn", "okBtn"}));

    const Shot shot = TakeShot(w);
    ASSERT_EQ(shot.width, s.ToDevice(300));
    const Rect d = s.ToDevice(pic);
    if (dpi == 96) {
      EXPECT_EQ(shot.At(d.left + 3, d.top + 3), 0x00FF00u);  // the plain file
    } else {
      // Drawn from the twin, reduced to the size: at 192 the twin's own pixels.
      Image twin;
      twin.width = kPicW * 2;
      twin.height = kPicH * 2;
      for (int y = 0; y < twin.height; ++y)
        for (int x = 0; x < twin.width; ++x) twin.pixels.push_back(TwinPixel(x, y));
      const Image expect = ResampleArea(twin, d.Width(), d.Height());
      int wrong = 0;
      for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) {
          const uint32_t want = expect.pixels[y * d.Width() + x] & 0xFFFFFF, got = shot.At(d.left + x, d.top + y);
          for (int c = 0; c < 24; c += 8)
            if (std::abs(int((want >> c) & 0xFF) - int((got >> c) & 0xFF)) > 2) {
              ++wrong;
              break;
            }
        }
      EXPECT_EQ(wrong, 0);
      if (dpi == 192) {
        EXPECT_EQ(shot.At(d.left, d.top), 0x0000FFu);
      }
    }

    // The letter is drawn with a font of the scaled size, not stretched.
    const Ink letter = FindInk(shot, s.ToDevice(ink));
    ASSERT_GT(letter.Height(), 5);
    if (dpi == 96) {
      ink96 = letter;
    } else if (ink96.Height() > 0) {
      EXPECT_NEAR(letter.Height(), ink96.Height() * s.Factor(), 2.0);
    }
    if (dpi == 192) {
      // A 2x pixel-doubled copy of a smaller letter is made of uniform 2x2 blocks from
      // its box's corner; a letter drawn at the size has edges on odd pixels too.
      int mixed = 0;
      for (int y = letter.top; y + 1 <= letter.bottom; y += 2)
        for (int x = letter.left; x + 1 <= letter.right; x += 2) {
          const uint32_t p = shot.At(x, y);
          mixed += shot.At(x + 1, y) != p || shot.At(x, y + 1) != p || shot.At(x + 1, y + 1) != p;
        }
      EXPECT_GT(mixed, 4) << "the 192-DPI letter looks like a doubled smaller one";
    }
  }
}

// The program's windows from the real skin, as the installer's frames build them.
class RealSkinWindow : public SkinWindow {
 public:
  explicit RealSkinWindow(std::wstring layout) : m_Layout(std::move(layout)) {}
  const wchar_t* GetWindowClassName() const override { return L"ZvDpiRealSkinWindow"; }
  std::wstring GetSkinFile() override { return m_Layout; }
  int GetResourceType() const override { return kResourceZipResource; }
  int GetResourceId() const override { return 147; }
  Control* CreateControl(const std::wstring& name) override {
    if (name == L"SequenceButton") return new ButtonControl;
    if (name == L"SequenceLabel") return new LabelControl;
    return nullptr;
  }
  void InitWindow() override {
    SetWindowLongW(GetHWND(), GWL_STYLE, GetWindowLongW(GetHWND(), GWL_STYLE) & ~(WS_CAPTION | WS_MAXIMIZEBOX));
    if (GetManager().FindCustomAttribute(L"showshadow") && shadow.Create(GetHWND(), &GetManager())) {
      shadow.SetSize(6);
      shadow.SetSharpness(10);
      shadow.SetPosition(1, 1);
    }
  }

  WindowShadow shadow;

 private:
  std::wstring m_Layout;
};

// Pictures of every page and dialog at the common scales, kept beside the test binary
// (dpi-shots/) for people to look at; the test checks sizes and that the page's art is there.
TEST(DpiSkinPictures, EveryPageAndDialogAtFourScales) {
  SetInstance(GetModuleHandleW(nullptr));
  SetArchiveType(kArchiveType7z);
  CreateDirectoryW(L"dpi-shots", nullptr);
  struct Layout {
    const wchar_t* file;
    int pages;
  };
  const Layout layouts[] = {{L"mainWnd.xml", 4},         {L"MessageBox1Wnd.xml", 1}, {L"MessageBox2Wnd.xml", 1},
                            {L"NetworkTipWnd.xml", 1},   {L"exitTipWnd.xml", 1},     {L"InstalledPathTipWnd.xml", 1}};
  for (const Layout& layout : layouts) {
    for (int dpi : {96, 120, 144, 192}) {
      for (int page = 0; page < layout.pages; ++page) {
        SCOPED_TRACE(testing::Message() << Utils::WideToUtf8(layout.file) << " page " << page << " dpi " << dpi);
        RealSkinWindow w(layout.file);
        ASSERT_NE(w.Create(nullptr, L"shot", WS_POPUP | WS_VISIBLE, 0), nullptr);
        MoveToDpi(w, dpi);
        if (auto* tabs = w.FindControl(L"mainTabLt")) static_cast<TabLayout*>(tabs->GetInterface(L"TabLayout"))->SelectItem(page);
        const DpiScale s(dpi);
        const Size layoutSize = w.GetManager().Window().size;
        const Shot shot = TakeShot(w);
        EXPECT_EQ(shot.width, s.ToDevice(layoutSize.cx));
        EXPECT_EQ(shot.height, s.ToDevice(layoutSize.cy));
        // Not a blank window: the skin's art covers a good part of it.
        const size_t white = static_cast<size_t>(std::count_if(
            shot.pixels.begin(), shot.pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; }));
        EXPECT_LT(white, shot.pixels.size() * 95 / 100);
        std::string name = Utils::WideToUtf8(layout.file);
        name = name.substr(0, name.find('.'));
        if (layout.pages > 1) name += "-page" + std::to_string(page);
        EXPECT_TRUE(shot.SavePng("dpi-shots/" + name + "-" + std::to_string(dpi) + ".png"));
        DestroyWindow(w);
      }
    }
  }
}

TEST(DpiSkinPictures, ADialogOpensAtItsOwnersScaleCentredOnIt) {
  SetInstance(GetModuleHandleW(nullptr));
  SetArchiveType(kArchiveType7z);
  WindowShadow::Initialize(GetModuleHandleW(nullptr));
  RealSkinWindow owner(L"mainWnd.xml");
  ASSERT_NE(owner.Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0), nullptr);
  MoveToDpi(owner, 192);
  owner.CenterWindow();
  RealSkinWindow dialog(L"exitTipWnd.xml");
  ASSERT_NE(dialog.Create(owner, L"dialog", WS_POPUP, 0), nullptr);
  EXPECT_EQ(dialog.GetManager().GetScale(), DpiScale(192));
  dialog.CenterWindow();
  dialog.ShowWindow(true, false);
  RECT o, d;
  GetWindowRect(owner, &o);
  GetWindowRect(dialog, &d);
  EXPECT_EQ(d.right - d.left, 800);  // 400 x 180 at 2x
  EXPECT_EQ(d.bottom - d.top, 360);
  EXPECT_NEAR((d.left + d.right) / 2, (o.left + o.right) / 2, 1);
  EXPECT_NEAR((d.top + d.bottom) / 2, (o.top + o.bottom) / 2, 1);
  // Its shadow doubles too: (size 6 + sharpness 10 + 1) x 2 beyond each edge, moved by 2, 2.
  ASSERT_TRUE(Pump([&] { return IsWindowVisible(dialog.shadow.GetHWND()) != FALSE; }));
  const RECT sr = dialog.shadow.GetRect();
  EXPECT_EQ(sr.left, d.left + 2 - 34);
  EXPECT_EQ(sr.top, d.top + 2 - 34);
  EXPECT_EQ(sr.right, d.right + 2 + 34);
  EXPECT_EQ(sr.bottom, d.bottom + 2 + 34);
  DestroyWindow(dialog);
  DestroyWindow(owner);
}

}  // namespace
}  // namespace zvui

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "toolkit/core/dpi_scale.h"
#include "toolkit/core/image_resample.h"
#include "toolkit/core/manager.h"
#include "toolkit/core/scaled_canvas.h"
#include "toolkit/markup/markup_loader.h"
#include "toolkit/tests/test_host.h"

namespace zvui {
namespace {

Image Solid(int w, int h, uint32_t pixel) {
  Image image;
  image.serial = NewImageSerial();
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h, pixel);
  return image;
}

uint32_t Grey(uint32_t v) { return 0xFF000000u | (v << 16) | (v << 8) | v; }

TEST(DpiScale, MapsLayoutUnitsToDevicePixels) {
  struct Row {
    int dpi;
    Rect window;  // <Window size="600,400">
    Rect control;  // a control at 37,21 of 87x33
    int font12;
    int border1;
  };
  const Row rows[] = {
      {96, Rect(0, 0, 600, 400), Rect(37, 21, 124, 54), 12, 1},
      {120, Rect(0, 0, 750, 500), Rect(46, 26, 155, 68), 15, 1},
      {144, Rect(0, 0, 900, 600), Rect(56, 32, 186, 81), 18, 2},
      {168, Rect(0, 0, 1050, 700), Rect(65, 37, 217, 95), 21, 2},
      {192, Rect(0, 0, 1200, 800), Rect(74, 42, 248, 108), 24, 2},
      {110, Rect(0, 0, 688, 458), Rect(42, 24, 142, 62), 14, 1},
      {0, Rect(0, 0, 600, 400), Rect(37, 21, 124, 54), 12, 1},  // no DPI from the system
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "dpi " << row.dpi);
    const DpiScale s(row.dpi);
    EXPECT_EQ(s.ToDevice(Rect(0, 0, 600, 400)), row.window);
    EXPECT_EQ(s.ToDevice(Rect(37, 21, 124, 54)), row.control);
    FontInfo font;
    font.size = 12;
    EXPECT_EQ(s.ToDevice(font).size, row.font12);
    EXPECT_EQ(s.ThicknessToDevice(1), row.border1);
    // The window's device size is its layout size again.
    EXPECT_EQ(s.ToLayout(Size{row.window.right, row.window.bottom}), (Size{600, 400}));
    // Every device pixel of a control hits that control, and none of its neighbours' do.
    const Rect c(37, 21, 124, 54);
    for (int x = row.control.left - 1; x <= row.control.right; ++x) {
      const bool inside = x >= row.control.left && x < row.control.right;
      EXPECT_EQ(c.Contains(s.ToLayout(Point{x, row.control.top})), inside) << "x " << x;
    }
    // Repainting a layout rectangle covers all of its device pixels.
    const Rect cover = s.CoverToDevice(c);
    EXPECT_TRUE(cover.Intersect(row.control) == row.control);
    EXPECT_TRUE(s.CoverToLayout(row.control).Intersect(c) == c);
  }
  EXPECT_EQ(DpiScale(96).ImageSet(), 1);
  EXPECT_EQ(DpiScale(120).ImageSet(), 2);
  EXPECT_EQ(DpiScale(192).ImageSet(), 2);
}

TEST(Resample, CheckerAt1_5xKeepsItsMeanAndDoesNotRing) {
  // The 2x twin of a 20x20 image: 1-pixel checks of two greys, and a hard edge from dark
  // to light down the middle of the lower half.
  Image twin = Solid(40, 40, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      twin.pixels[y * 40 + x] = y < 20 ? Grey((x + y) % 2 ? 200 : 40) : Grey(x < 20 ? 40 : 200);
  const Image out = ResampleArea(twin, 30, 30);
  ASSERT_EQ(out.width, 30);
  ASSERT_EQ(out.height, 30);
  EXPECT_NE(out.serial, twin.serial);
  double sumChecker = 0;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 30; ++x) {
      const uint32_t p = out.pixels[y * 30 + x];
      const int g = p & 0xFF;
      sumChecker += g;
      // Area averaging never leaves the range of the input (no ringing)...
      ASSERT_GE(g, 40);
      ASSERT_LE(g, 200);
      ASSERT_EQ(p >> 24, 0xFFu);
    }
  EXPECT_NEAR(sumChecker / (15 * 30), 120.0, 1.0);  // ...and keeps the mean colour
  // Across the edge the values rise monotonically and stay in range (no over- or undershoot).
  for (int y = 16; y < 30; ++y) {
    int prev = 0;
    for (int x = 0; x < 30; ++x) {
      const int g = out.pixels[y * 30 + x] & 0xFF;
      ASSERT_GE(g, prev) << "row " << y << " x " << x;
      ASSERT_GE(g, 40);
      ASSERT_LE(g, 200);
      prev = g;
    }
    EXPECT_EQ(out.pixels[y * 30 + 0] & 0xFF, 40u);
    EXPECT_EQ(out.pixels[y * 30 + 29] & 0xFF, 200u);
  }
}

TEST(Resample, PremultipliedEdgesKeepTheirColour) {
  // Opaque red beside fully transparent: the blend at the edge must be a lighter red,
  // not a darker one, as averaging straight (not premultiplied) colours would give.
  Image src = Solid(4, 1, 0);
  src.hasAlpha = true;
  src.pixels[0] = src.pixels[1] = 0xFFFF0000u;
  const Image out = ResampleArea(src, 3, 1);
  ASSERT_EQ(out.pixels.size(), 3u);
  for (uint32_t p : out.pixels) {
    const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    EXPECT_EQ(r, a);  // premultiplied pure red: red equals alpha
    EXPECT_EQ(g, 0u);
    EXPECT_EQ(b, 0u);
  }
  EXPECT_EQ(out.pixels[0] >> 24, 255u);
  EXPECT_EQ(out.pixels[2] >> 24, 0u);
  EXPECT_GT(out.pixels[1] >> 24, 0u);
  EXPECT_LT(out.pixels[1] >> 24, 255u);
  EXPECT_TRUE(ResampleArea(src, 0, 3).pixels.empty());
  EXPECT_EQ(TwinImageName(L"res\\mainWnd\\bg1.png"), L"res\\mainWnd\\bg1@2x.png");
  EXPECT_EQ(TwinImageName(L"res/progressAnimate/001.png"), L"res/progressAnimate/001@2x.png");
  EXPECT_EQ(TwinImageName(L"res.d/noext"), L"res.d/noext@2x");
}

// A window with a button whose image has a twin, a label with an image without one and
// a text in a 12-pixel font, painted through the scaling canvas.
struct ScaledWindow {
  zvtest::RecordingHost host;
  ControlManager manager;
  std::map<std::wstring, Image> files;  // decoded by the test: fed through an encoder below
  std::vector<std::wstring> loads;

  explicit ScaledWindow(int dpi) {
    manager.SetHost(&host);
    manager.SetResourceLoader([this](const std::wstring& name, std::string* bytes) {
      loads.push_back(name);
      auto it = files.find(name);
      if (it == files.end()) return false;
      *bytes = Encode(it->second);
      return true;
    });
    // 1x: 20x10 of grey 100; its twin 40x20: left half grey 50, right half grey 150.
    files[L"btn.png"] = Solid(20, 10, Grey(100));
    Image twin = Solid(40, 20, Grey(50));
    for (int y = 0; y < 20; ++y)
      for (int x = 20; x < 40; ++x) twin.pixels[y * 40 + x] = Grey(150);
    files[L"btn@2x.png"] = twin;
    files[L"solo.png"] = Solid(10, 10, Grey(7));
    const std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="200,100">
  <Font id="0" name="Sans" size="12" default="true" />
  <VerticalLayout>
    <Button name="btn" height="10" width="20" padding="10,10,0,0"
            normalimage="file='btn.png' source='0,0,20,10' corner='2,2,2,2'" />
    <Label name="solo" height="10" width="10" bkimage="solo.png" />
    <Label name="text" height="20" text="Hello" textpadding="3,2,0,0" />
  </VerticalLayout>
</Window>)";
    auto root = LoadMarkup(xml, manager, nullptr);
    manager.SetClientSize(manager.Window().size);
    manager.AttachRoot(std::move(root));
    manager.SetScale(DpiScale(dpi));
  }
  ~ScaledWindow() { manager.SetHost(nullptr); }

  // Raw pixels wrapped as an uncompressed "image" is not a format the decoder reads:
  // encode as a PNG through stb_image_write, provided by the attribute tests' unit.
  static std::string Encode(const Image& image);

  std::vector<zvtest::PaintOp> Paint() {
    zvtest::RecordingCanvas device;
    ScaledCanvas canvas(device, manager.GetScale(), &manager.ScaledImages());
    manager.Paint(canvas, Rect(0, 0, 200, 100));
    return device.ops;
  }
};

}  // namespace

std::string EncodePngForTest(int w, int h, const std::vector<unsigned char>& rgba);

namespace {

std::string ScaledWindow::Encode(const Image& image) {
  std::vector<unsigned char> rgba;
  for (uint32_t p : image.pixels) {
    rgba.push_back((p >> 16) & 0xFF);
    rgba.push_back((p >> 8) & 0xFF);
    rgba.push_back(p & 0xFF);
    rgba.push_back(p >> 24);
  }
  return EncodePngForTest(image.width, image.height, rgba);
}

const zvtest::PaintOp* FindImage(const std::vector<zvtest::PaintOp>& ops, int index) {
  for (const auto& op : ops)
    if (op.kind == "image" && index-- == 0) return &op;
  return nullptr;
}

TEST(ScaledCanvas, PaintsTheLayoutAtTheWindowsScale) {
  struct Row {
    int dpi;
    Rect btn;
    Size btnImage;
    Rect btnSource;
    int font;
    Rect text;
  };
  const Row rows[] = {
      {96, Rect(10, 10, 30, 20), Size{20, 10}, Rect(0, 0, 20, 10), 12, Rect(3, 32, 200, 50)},
      // 20 x 10 at 1.25: the 9-slice image is 25 x 13 (12.5 rounded), its place 12 rows.
      {120, Rect(13, 13, 38, 25), Size{25, 13}, Rect(0, 0, 25, 13), 15, Rect(4, 40, 250, 63)},
      {144, Rect(15, 15, 45, 30), Size{30, 15}, Rect(0, 0, 30, 15), 18, Rect(5, 48, 300, 75)},
      {192, Rect(20, 20, 60, 40), Size{40, 20}, Rect(0, 0, 40, 20), 24, Rect(6, 64, 400, 100)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "dpi " << row.dpi);
    ScaledWindow w(row.dpi);
    const auto ops = w.Paint();
    const zvtest::PaintOp* btn = FindImage(ops, 0);
    const zvtest::PaintOp* solo = FindImage(ops, 1);
    ASSERT_TRUE(btn && solo);
    EXPECT_EQ(btn->rect, row.btn);
    EXPECT_EQ((Size{btn->imageWidth, btn->imageHeight}), row.btnImage);
    EXPECT_EQ(btn->source, row.btnSource);
    const zvtest::PaintOp* text = nullptr;
    for (const auto& op : ops)
      if (op.kind == "text") text = &op;
    ASSERT_TRUE(text);
    EXPECT_EQ(text->fontSize, row.font);
    EXPECT_EQ(text->rect, row.text);
    const Image& img = *btn->image;
    if (row.dpi == 96) {
      EXPECT_EQ(img.pixels[0], Grey(100));  // the plain file
      EXPECT_EQ(std::count(w.loads.begin(), w.loads.end(), L"btn@2x.png"), 0);
    } else {
      // Drawn from the twin, not from the 1x file scaled up.
      EXPECT_EQ(img.pixels[0], Grey(50));
      EXPECT_EQ(img.pixels[img.width - 1], Grey(150));
      // Without a twin, the plain image is scaled to the same size.
      EXPECT_EQ(solo->imageWidth, DpiScale(row.dpi).ToDevice(10));
      EXPECT_EQ(solo->image->pixels[0], Grey(7));
    }
    if (row.dpi == 192) {
      // At 2x the twin is drawn as it is, from the cache.
      EXPECT_EQ(&img, w.manager.ScaledImages().Get(L"btn.png", false, 0, *w.manager.Images().Get(L"btn.png"),
                                                   DpiScale(192)));
    }
    // A second paint reuses the scaled images: no new loads.
    const size_t loads = w.loads.size();
    w.Paint();
    EXPECT_EQ(w.loads.size(), loads);
  }
}

TEST(ScaledCanvas, ANewScaleRepicksImagesAndMeasuresInLayoutUnits) {
  ScaledWindow w(144);
  w.Paint();
  EXPECT_EQ(w.manager.ScaledImages().Count(), 2u);
  w.manager.SetScale(DpiScale(192));
  EXPECT_TRUE(w.manager.IsUpdateNeeded());
  EXPECT_EQ(w.manager.ScaledImages().Count(), 0u);  // the old scale's images are gone
  const auto ops = w.Paint();
  EXPECT_EQ(FindImage(ops, 0)->imageWidth, 40);
  EXPECT_EQ(w.manager.ScaledImages().Count(), 2u);

  // The device canvas measures 'Hello' as 5 x the font size; back in layout units the
  // extent is that of the 12-pixel font, whatever the scale.
  zvtest::RecordingCanvas device;
  FontInfo font;
  font.size = 12;
  for (int dpi : {96, 120, 144, 192}) {
    ScaledCanvas canvas(device, DpiScale(dpi), nullptr);
    EXPECT_EQ(canvas.MeasureText(L"Hello", font, 0), (Size{60, 12})) << dpi;
  }
  ScaledCanvas odd(device, DpiScale(110), nullptr);
  const Size extent = odd.MeasureText(L"Hello", font, 0);  // 14-pixel font: 70 x 14 pixels
  EXPECT_GE(DpiScale(110).ToDevice(extent.cx), 70);       // the room it gets holds the text
  EXPECT_GE(DpiScale(110).ToDevice(extent.cy), 14);
}

}  // namespace
}  // namespace zvui

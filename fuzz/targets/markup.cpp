// A layout as the skin archive supplies it, taken the whole way a window takes it:
// loaded (with the installer's own sequence controls), laid out, painted, hovered and
// clicked, its timers fired. Every image name resolves to one small bitmap, so each
// image attribute of the layout reaches the drawing arithmetic; the canvas checks that
// each draw stays inside its bitmap, as the GDI canvas relies on.
#include "fuzz_support.h"

#include "toolkit/core/canvas.h"
#include "toolkit/core/manager.h"
#include "toolkit/markup/markup_loader.h"
#include "ui/sequence_controls.h"

#include <map>
#include <vector>

namespace {

class Host : public zvui::ManagerHost {
 public:
  void InvalidateRect(const zvui::Rect&) override {}
  bool StartTimer(uintptr_t key, unsigned) override {
    timers[key] = true;
    return true;
  }
  void StopTimer(uintptr_t key) override { timers.erase(key); }
  void WakeForQueuedNotify() override {}
  uint32_t TickCount() override { return ++ticks; }
  std::map<uintptr_t, bool> timers;
  uint32_t ticks = 1000;
};

class CheckingCanvas : public zvui::Canvas {
 public:
  void FillRect(const zvui::Rect&, zvui::Color, int, int) override {}
  void DrawBorder(const zvui::Rect&, int, zvui::Color, int, int) override {}
  void DrawImage(const zvui::Image& image, const zvui::ImageDraw& draw) override {
    FUZZ_CHECK(!draw.dest.IsEmpty());
    FUZZ_CHECK(!draw.source.IsEmpty());
    FUZZ_CHECK(draw.source.left >= 0 && draw.source.top >= 0);
    FUZZ_CHECK(draw.source.right <= image.width && draw.source.bottom <= image.height);
    FUZZ_CHECK(image.pixels.size() == static_cast<size_t>(image.width) * image.height);
  }
  void DrawText(const std::wstring&, const zvui::Rect&, zvui::Color, const zvui::FontInfo&, unsigned) override {}
  zvui::Size MeasureText(const std::wstring& text, const zvui::FontInfo& font, unsigned, int) override {
    return zvui::Size{static_cast<int>(text.size() % 4096) * 7, font.size};
  }
  void PushClip(const zvui::Rect&) override {}
  void PopClip() override {}
};

// A 3x2 bottom-up 24-bit BMP.
std::string SmallBitmap() {
  std::string b = "BM";
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](uint16_t v) { b += static_cast<char>(v); b += static_cast<char>(v >> 8); };
  const uint32_t rowBytes = 12, pixelBytes = rowBytes * 2;
  u32(54 + pixelBytes); u32(0); u32(54);
  u32(40); u32(3); u32(2); u16(1); u16(24); u32(0); u32(pixelBytes); u32(2835); u32(2835); u32(0); u32(0);
  for (uint32_t i = 0; i < pixelBytes; ++i) b += static_cast<char>(i * 37);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string bitmap = SmallBitmap();
  const std::string xml(reinterpret_cast<const char*>(data), size);
  Host host;
  zvui::ControlManager manager;
  manager.SetHost(&host);
  manager.SetResourceLoader([](const std::wstring&, std::string* bytes) {
    *bytes = bitmap;
    return true;
  });
  std::wstring error;
  auto root = zvui::LoadMarkup(xml, manager, zvui::CreateSequenceControl, &error);
  if (!root) {
    FUZZ_CHECK(!error.empty());
    manager.SetHost(nullptr);
    return 0;
  }
  manager.AttachRoot(std::move(root));
  CheckingCanvas canvas;
  for (const zvui::Size client : {zvui::Size{600, 400}, zvui::Size{37, 5}}) {
    manager.SetClientSize(client);
    manager.Paint(canvas, zvui::Rect(0, 0, client.cx, client.cy));
    for (const zvui::Point p : {zvui::Point{300, 250}, zvui::Point{10, 10}, zvui::Point{2, 390}}) {
      manager.OnMouseMove(p, host.TickCount());
      manager.OnButtonDown(p, host.TickCount());
      manager.OnButtonUp(p, host.TickCount());
    }
    // Timers may stop or start others while they run: fire a copy of the keys.
    for (int round = 0; round < 8; ++round) {
      std::vector<uintptr_t> keys;
      for (const auto& [key, running] : host.timers) keys.push_back(key);
      for (uintptr_t key : keys) manager.OnTimer(key);
      manager.Paint(canvas, zvui::Rect(0, 0, client.cx, client.cy));
    }
  }
  manager.SetHost(nullptr);
  return 0;
}

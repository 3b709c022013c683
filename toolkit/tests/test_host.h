// A manager host without a window system: records repaint and timer requests and lets
// a test fire timers; and a canvas that records what is painted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "toolkit/core/canvas.h"
#include "toolkit/core/manager.h"

namespace zvtest {

// Stands in for a window and a drawing surface in tests, keeping a log instead of touching the
// screen. RecordingHost counts repaint and wake requests and mirrors the set of running timers,
// with time fixed at 1000 ticks. RecordingCanvas turns drawing calls into PaintOp entries in call
// order, so a test can read back from ops what a paint pass did.
class RecordingHost : public zvui::ManagerHost {
 public:
  void InvalidateRect(const zvui::Rect&) override { ++invalidations; }
  bool StartTimer(uintptr_t key, unsigned periodMs) override {
    timers[key] = periodMs;
    return true;
  }
  void StopTimer(uintptr_t key) override { timers.erase(key); }
  void WakeForQueuedNotify() override { ++wakeups; }
  uint32_t TickCount() override { return 1000; }

  int invalidations = 0;
  int wakeups = 0;
  std::map<uintptr_t, unsigned> timers;  // running timers: key -> period
};

struct PaintOp {
  std::string kind;  // "fill", "border", "image", "text"
  zvui::Rect rect;
  zvui::Rect source;
  zvui::Color color = 0;
  int imageWidth = 0, imageHeight = 0;
  // Borrowed from the DrawImage call: follow it only while that image lives.
  const zvui::Image* image = nullptr;
  std::wstring text;
  int fontSize = 0;
};

class RecordingCanvas : public zvui::Canvas {
 public:
  void FillRect(const zvui::Rect& rect, zvui::Color color, int, int) override {
    PaintOp op;
    op.kind = "fill";
    op.rect = rect;
    op.color = color;
    ops.push_back(op);
  }
  void DrawBorder(const zvui::Rect& rect, int, zvui::Color color, int, int) override {
    PaintOp op;
    op.kind = "border";
    op.rect = rect;
    op.color = color;
    ops.push_back(op);
  }
  void DrawImage(const zvui::Image& image, const zvui::ImageDraw& draw) override {
    PaintOp op;
    op.kind = "image";
    op.rect = draw.dest;
    op.source = draw.source;
    op.imageWidth = image.width;
    op.imageHeight = image.height;
    op.image = &image;
    ops.push_back(op);
  }
  void DrawText(const std::wstring& text, const zvui::Rect& rect, zvui::Color color, const zvui::FontInfo& font,
                unsigned) override {
    PaintOp op;
    op.kind = "text";
    op.rect = rect;
    op.color = color;
    op.text = text;
    op.fontSize = font.size;
    ops.push_back(op);
  }
  // Made-up metrics that need no font: each character is as wide as the font size, so "abc" at
  // size 12 measures 36 by 12. Text is never wrapped.
  zvui::Size MeasureText(const std::wstring& text, const zvui::FontInfo& font, unsigned, int) override {
    return zvui::Size{static_cast<int>(text.size()) * font.size, font.size};
  }
  // Clips are ignored, so recorded rectangles keep their full size.
  void PushClip(const zvui::Rect&) override {}
  void PopClip() override {}

  // Returns the first text operation with exactly this text, or null. The pointer goes into ops,
  // so a later drawing call may invalidate it.
  const PaintOp* FindText(const std::wstring& text) const {
    for (const auto& op : ops)
      if (op.kind == "text" && op.text == text) return &op;
    return nullptr;
  }

  std::vector<PaintOp> ops;
};

}  // namespace zvtest

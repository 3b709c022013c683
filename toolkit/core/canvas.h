// What controls paint with. The Win32 host implements it with GDI on a 32-bit DIB
// section; tests implement it to record what is painted.
#pragma once

#include <string>

#include "toolkit/core/geometry.h"
#include "toolkit/core/image.h"

namespace zvui {

struct FontInfo {
  int id = 0;
  std::wstring name;      // face name, e.g. "微软雅黑"
  int size = 12;          // pixel height
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

// How one image is drawn: the bitmap part, the target, 9-slice corners and opacity.
struct ImageDraw {
  Rect dest;       // absolute target rectangle
  Rect source;     // part of the bitmap
  Rect corner;     // border widths kept unscaled
  uint8_t fade = 255;
  bool hole = false;
  bool xtiled = false;
  bool ytiled = false;
  // The file and mask the image came from, so that a scaling canvas can pick the
  // image set for its scale (empty: draw the image as given).
  std::wstring file;
  bool hasMask = false;
  Color mask = 0;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Solid fill with the colour's alpha; rx, ry > 0 round the corners.
  virtual void FillRect(const Rect& rect, Color color, int rx = 0, int ry = 0) = 0;
  virtual void DrawBorder(const Rect& rect, int width, Color color, int rx = 0, int ry = 0) = 0;
  virtual void DrawImage(const Image& image, const ImageDraw& draw) = 0;
  virtual void DrawText(const std::wstring& text, const Rect& rect, Color color, const FontInfo& font,
                        unsigned style) = 0;
  // Extent of the text in the font; with kTextWordBreak it wraps at maxWidth.
  virtual Size MeasureText(const std::wstring& text, const FontInfo& font, unsigned style,
                           int maxWidth = 0) = 0;

  // Clipping nests: each push intersects with the current clip.
  virtual void PushClip(const Rect& rect) = 0;
  virtual void PopClip() = 0;
};

}  // namespace zvui

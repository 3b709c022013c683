// The window's scale: layouts, fonts and hit tests are in 96-DPI units ("layout units");
// a window at another DPI maps them to device pixels here and nowhere else.
#pragma once

#include <functional>
#include <string>

#include "toolkit/core/canvas.h"
#include "toolkit/core/geometry.h"

namespace zvui {

constexpr int kBaseDpi = 96;

class DpiScale {
 public:
  DpiScale() = default;
  // DPI values the system cannot mean (0, negative, absurdly large) read as 96.
  explicit DpiScale(int dpi) : m_Dpi(dpi >= 24 && dpi <= 96 * 8 ? dpi : kBaseDpi) {}

  int Dpi() const { return m_Dpi; }
  bool IsIdentity() const { return m_Dpi == kBaseDpi; }
  double Factor() const { return m_Dpi / double(kBaseDpi); }
  // Which artwork suits the scale: 1 (the plain files) at 96 DPI and below, else 2
  // (the @2x twins), reduced to the size needed.
  int ImageSet() const { return m_Dpi > kBaseDpi ? 2 : 1; }

  // Layout units to device pixels, rounded to the nearest pixel. Rectangles map edge by
  // edge, so neighbouring controls stay neighbours without gaps or overlaps.
  int ToDevice(int v) const { return RoundDiv(static_cast<long long>(v) * m_Dpi, kBaseDpi); }
  Point ToDevice(Point p) const { return Point{ToDevice(p.x), ToDevice(p.y)}; }
  Size ToDevice(Size s) const { return Size{ToDevice(s.cx), ToDevice(s.cy)}; }
  Rect ToDevice(const Rect& r) const {
    return Rect(ToDevice(r.left), ToDevice(r.top), ToDevice(r.right), ToDevice(r.bottom));
  }
  // A line width or other thickness: never thinner than one pixel when it was not zero.
  int ThicknessToDevice(int v) const {
    const int d = ToDevice(v);
    return v > 0 && d < 1 ? 1 : d;
  }
  // The font at the device size (the layouts give pixel heights at 96 DPI).
  FontInfo ToDevice(const FontInfo& font) const;

  // Device pixels to layout units. A device pixel maps to the layout unit u whose
  // device span [ToDevice(u), ToDevice(u + 1)) holds it, so a click on any device pixel
  // of a control hits that control and no other.
  int PointToLayout(int v) const { return FloorDiv(static_cast<long long>(v) * kBaseDpi + kBaseDpi / 2 - 1, m_Dpi); }
  Point ToLayout(Point p) const { return Point{PointToLayout(p.x), PointToLayout(p.y)}; }
  // A length maps to the nearest unit (a window of ToDevice(600) pixels is 600 units).
  int LengthToLayout(int v) const { return RoundDiv(static_cast<long long>(v) * kBaseDpi, m_Dpi); }
  Size ToLayout(Size s) const { return Size{LengthToLayout(s.cx), LengthToLayout(s.cy)}; }
  // An extent that must hold what was measured in pixels (rounding up).
  Size ExtentToLayout(Size s) const { return Size{CeilToLayout(s.cx), CeilToLayout(s.cy)}; }
  // The layout rectangle covering every device pixel of r (for repainting).
  Rect CoverToLayout(const Rect& r) const {
    if (r.IsEmpty()) return Rect();
    return Rect(PointToLayout(r.left), PointToLayout(r.top), PointToLayout(r.right - 1) + 1,
                PointToLayout(r.bottom - 1) + 1);
  }
  // The device rectangle covering the layout rectangle, grown by a pixel for text and
  // anti-aliased edges that round outwards (for repainting).
  Rect CoverToDevice(const Rect& r) const {
    if (r.IsEmpty()) return Rect();
    return Rect(FloorDiv(static_cast<long long>(r.left) * m_Dpi, kBaseDpi) - 1,
                FloorDiv(static_cast<long long>(r.top) * m_Dpi, kBaseDpi) - 1,
                CeilDiv(static_cast<long long>(r.right) * m_Dpi, kBaseDpi) + 1,
                CeilDiv(static_cast<long long>(r.bottom) * m_Dpi, kBaseDpi) + 1);
  }

  // The size of an image of w x h pixels at 96 DPI shown at this scale.
  Size ImageSize(int w, int h) const { return Size{ToDevice(w), ToDevice(h)}; }

  bool operator==(const DpiScale& o) const { return m_Dpi == o.m_Dpi; }
  bool operator!=(const DpiScale& o) const { return m_Dpi != o.m_Dpi; }

 private:
  static int FloorDiv(long long a, long long b) {
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int>(q);
  }
  static int CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }
  static int RoundDiv(long long a, long long b) { return FloorDiv(2 * a + b, 2 * b); }
  int CeilToLayout(int v) const { return CeilDiv(static_cast<long long>(v) * kBaseDpi, m_Dpi); }

  int m_Dpi = kBaseDpi;
};

// Measures text for the layout at a scale: the font at device size through measure
// (which works in device pixels), the extent back in layout units rounded up so that the
// text fits where the layout gives it its measured room.
using DeviceTextMeasure =
    std::function<Size(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth)>;
Size MeasureTextScaled(const DpiScale& scale, const DeviceTextMeasure& measure, const std::wstring& text,
                       const FontInfo& font, unsigned style, int maxWidth);

}  // namespace zvui

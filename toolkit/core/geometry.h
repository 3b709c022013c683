// Plain geometry and colour values shared by the control tree and the canvases.
#pragma once

#include <cstdint>

namespace zvui {

// 0xAARRGGBB, as layouts write colours ("#FF1A1A1A").
using Color = uint32_t;

struct Point {
  int x = 0;
  int y = 0;
};

struct Size {
  int cx = 0;
  int cy = 0;
};

inline bool operator==(const Size& a, const Size& b) { return a.cx == b.cx && a.cy == b.cy; }

// Half-open rectangle: [left, right) x [top, bottom).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }

  Rect Offset(int dx, int dy) const { return Rect(left + dx, top + dy, right + dx, bottom + dy); }
  // Moves each edge inwards by the matching field of the insets (left, top, right, bottom).
  Rect Deflate(const Rect& insets) const {
    return Rect(left + insets.left, top + insets.top, right - insets.right, bottom - insets.bottom);
  }
  Rect Intersect(const Rect& o) const {
    Rect r(left > o.left ? left : o.left, top > o.top ? top : o.top,
           right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
    if (r.IsEmpty()) return Rect();
    return r;
  }
  Rect Union(const Rect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return Rect(left < o.left ? left : o.left, top < o.top ? top : o.top,
                right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom);
  }
};

inline bool operator==(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

// Text style bits; the values are those of the system's text drawing flags so that the
// Win32 canvas can pass them on unchanged.
enum TextStyle : unsigned {
  kTextLeft = 0x0,
  kTextCenter = 0x1,
  kTextRight = 0x2,
  kTextTop = 0x0,
  kTextVCenter = 0x4,
  kTextBottom = 0x8,
  kTextWordBreak = 0x10,
  kTextSingleLine = 0x20,
  kTextNoPrefix = 0x800,
  kTextEndEllipsis = 0x8000,
};

}  // namespace zvui

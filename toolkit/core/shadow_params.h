// Parameters of a window's drop shadow with their accepted ranges. A setter given a
// value outside its range ignores it and returns false.
#pragma once

#include "toolkit/core/dpi_scale.h"
#include "toolkit/core/geometry.h"

namespace zvui {

class ShadowParams {
 public:
  bool SetSize(int size);                    // -20 .. 20
  bool SetSharpness(unsigned sharpness);     // 0 .. 20
  bool SetDarkness(unsigned darkness);       // 0 .. 255
  bool SetPosition(int x, int y);            // each -20 .. 20
  void SetColor(Color rgb) { m_Color = rgb & 0x00FFFFFF; }

  int GetSize() const { return m_Size; }
  unsigned GetSharpness() const { return m_Sharpness; }
  unsigned GetDarkness() const { return m_Darkness; }
  int GetOffsetX() const { return m_OffsetX; }
  int GetOffsetY() const { return m_OffsetY; }
  Color GetColor() const { return m_Color; }

  // Alpha (0..255) of the colour shadow at distance d pixels outside the window edge
  // (d < 0 is under the window) for a shadow of the current parameters.
  unsigned AlphaAt(int distance) const;
  // The shadow window's rectangle around the owner's rectangle.
  Rect ShadowRect(const Rect& owner) const;
  // The same shadow in device pixels of a window at this scale: size, spread and offset
  // grow with it (beyond the ranges of the setters, which are in layout units).
  ShadowParams Scaled(const DpiScale& scale) const;

 private:
  int m_Size = 0;
  unsigned m_Sharpness = 5;
  unsigned m_Darkness = 150;
  int m_OffsetX = 5;
  int m_OffsetY = 5;
  Color m_Color = 0;
};

}  // namespace zvui

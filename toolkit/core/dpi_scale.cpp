/*
 * Scales fonts to device pixels and converts text measured at that size back to layout units.
 */
#include "toolkit/core/dpi_scale.h"

namespace zvui {

FontInfo DpiScale::ToDevice(const FontInfo& font) const {
  FontInfo f = font;
  // Keeps small fonts nonzero: at 24 DPI, size 1 rounds to 0 and becomes 1.
  f.size = ThicknessToDevice(font.size);
  return f;
}

Size MeasureTextScaled(const DpiScale& scale, const DeviceTextMeasure& measure, const std::wstring& text,
                       const FontInfo& font, unsigned style, int maxWidth) {
  if (scale.IsIdentity()) return measure(text, font, style, maxWidth);
  const Size device = measure(text, scale.ToDevice(font), style, maxWidth > 0 ? scale.ToDevice(maxWidth) : 0);
  // At 144 DPI, 100 measured pixels become 67 units, not 66.
  return scale.ExtentToLayout(device);
}

}  // namespace zvui

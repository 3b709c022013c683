/*
 * Forwards drawing calls to a device canvas after mapping their geometry from layout units. Images
 * take a longer path: DrawImage may fetch a bitmap made for the scale, then ScaleImageDraw refits
 * source and corner to that bitmap's real size. The class keeps no drawing state of its own; clips
 * live in the device canvas, so each PushClip needs its PopClip.
 */
#include "toolkit/core/scaled_canvas.h"

namespace zvui {

namespace {
// v * num / den rounded to the nearest integer (v >= 0 in practice, exact for negatives too).
int MulDivRound(int v, int num, int den) {
  if (den == 0) return v;
  // Adding den before dividing by 2 * den adds one half, so halves round up: 3 * 3 / 2 gives a =
  // 20, b = 4 and q = 5.
  const long long a = 2LL * v * num + den, b = 2LL * den;
  long long q = a / b;
  // Division truncates toward zero, so a negative inexact quotient is lowered to the floor: -1 * 5
  // / 4 gives -6 / 8 = 0, then -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int>(q);
}
}  // namespace

ImageDraw ScaleImageDraw(const ImageDraw& draw, const DpiScale& scale, const Image& base, const Image& device) {
  ImageDraw d = draw;
  d.dest = scale.ToDevice(draw.dest);
  const int bw = base.width > 0 ? base.width : 1, bh = base.height > 0 ? base.height : 1;
  auto sx = [&](int v) { return MulDivRound(v, device.width, bw); };
  auto sy = [&](int v) { return MulDivRound(v, device.height, bh); };
  // Edges are mapped, not widths, so neighbouring slices still meet: from 10 to 15 pixels wide,
  // 3..7 becomes 5..11 and a slice starting at 7 starts at 11. The clip keeps the source inside
  // the device image.
  d.source = Rect(sx(draw.source.left), sy(draw.source.top), sx(draw.source.right), sy(draw.source.bottom))
                 .Intersect(Rect(0, 0, device.width, device.height));
  d.corner = Rect(sx(draw.corner.left), sy(draw.corner.top), sx(draw.corner.right), sy(draw.corner.bottom));
  return d;
}

void ScaledCanvas::FillRect(const Rect& rect, Color color, int rx, int ry) {
  m_Device.FillRect(m_Scale.ToDevice(rect), color, m_Scale.ToDevice(rx), m_Scale.ToDevice(ry));
}

void ScaledCanvas::DrawBorder(const Rect& rect, int width, Color color, int rx, int ry) {
  m_Device.DrawBorder(m_Scale.ToDevice(rect), m_Scale.ThicknessToDevice(width), color, m_Scale.ToDevice(rx),
                      m_Scale.ToDevice(ry));
}

void ScaledCanvas::DrawImage(const Image& image, const ImageDraw& draw) {
  if (m_Scale.IsIdentity()) {
    m_Device.DrawImage(image, draw);
    return;
  }
  const Image* device = &image;
  // Without a cache or a file name to look up, the plain image itself is drawn, stretched to the
  // mapped dest.
  if (m_Images && !draw.file.empty()) {
    // Drawn whole at its own size: the image gets the exact pixels of its device place.
    const bool whole = draw.corner.IsZero() && !draw.xtiled && !draw.ytiled &&
                       draw.source == Rect(0, 0, image.width, image.height) &&
                       draw.dest.Width() == image.width && draw.dest.Height() == image.height;
    const Rect dest = m_Scale.ToDevice(draw.dest);
    // Only a whole draw asks for an exact size; cropped, tiled, cornered or stretched draws pass
    // an empty Size.
    device = m_Images->Get(draw.file, draw.hasMask, draw.mask, image, m_Scale,
                           whole ? Size{dest.Width(), dest.Height()} : Size{});
  }
  const ImageDraw d = ScaleImageDraw(draw, m_Scale, image, *device);
  // Checked after mapping, since clipping the source can leave nothing to draw.
  if (d.dest.IsEmpty() || d.source.IsEmpty()) return;
  m_Device.DrawImage(*device, d);
}

void ScaledCanvas::DrawText(const std::wstring& text, const Rect& rect, Color color, const FontInfo& font,
                            unsigned style) {
  m_Device.DrawText(text, m_Scale.ToDevice(rect), color, m_Scale.ToDevice(font), style);
}

Size ScaledCanvas::MeasureText(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth) {
  return MeasureTextScaled(
      m_Scale,
      [this](const std::wstring& t, const FontInfo& f, unsigned s, int w) { return m_Device.MeasureText(t, f, s, w); },
      text, font, style, maxWidth);
}

void ScaledCanvas::PushClip(const Rect& rect) { m_Device.PushClip(m_Scale.ToDevice(rect)); }

void ScaledCanvas::PopClip() { m_Device.PopClip(); }

}  // namespace zvui

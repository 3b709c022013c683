// A canvas in layout units over a canvas in device pixels: every rectangle, line width,
// corner radius and font size is mapped by the window's scale, and images are drawn from
// the image set of that scale. Controls paint in layout units only; this is the one place
// where painting meets the DPI.
#pragma once

#include "toolkit/core/canvas.h"
#include "toolkit/core/dpi_scale.h"
#include "toolkit/core/image_resample.h"

namespace zvui {

class ScaledCanvas : public Canvas {
 public:
  // images may be null: images are then stretched from the plain files.
  ScaledCanvas(Canvas& device, const DpiScale& scale, ScaledImageCache* images)
      : m_Device(device), m_Scale(scale), m_Images(images) {}

  void FillRect(const Rect& rect, Color color, int rx = 0, int ry = 0) override;
  void DrawBorder(const Rect& rect, int width, Color color, int rx = 0, int ry = 0) override;
  // draw.source and draw.corner are in pixels of the plain image, as layouts give them.
  void DrawImage(const Image& image, const ImageDraw& draw) override;
  void DrawText(const std::wstring& text, const Rect& rect, Color color, const FontInfo& font,
                unsigned style) override;
  Size MeasureText(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth = 0) override;
  void PushClip(const Rect& rect) override;
  void PopClip() override;

  const DpiScale& Scale() const { return m_Scale; }

 private:
  Canvas& m_Device;
  DpiScale m_Scale;
  ScaledImageCache* m_Images;
};

// The image draw in device pixels for an image draw in layout units: dest by the scale,
// source and corner by the ratio of the device image to the plain one.
ImageDraw ScaleImageDraw(const ImageDraw& draw, const DpiScale& scale, const Image& base, const Image& device);

}  // namespace zvui

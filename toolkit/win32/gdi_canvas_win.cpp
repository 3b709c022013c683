/*
 * Turns the canvas calls into GDI drawing on a device context that the caller supplies and keeps.
 * Solid shapes and text go to that context directly, while translucent fills and most images are
 * first selected into a second memory context and blended from there. Fonts and the scratch bitmap
 * live in a resources object that the canvas only refers to, so it must outlive the canvas.
 * Whatever a drawing method selects into a context it selects out again before it returns, because
 * GDI will not delete an object still in use. The back buffer is independent of the canvas and
 * offers a context with directly readable pixels.
 */
#include "toolkit/win32/gdi_canvas.h"

#include <algorithm>

namespace zvui {

namespace {
// Color holds alpha, red, green, blue from the high byte down, COLORREF has red in the lowest
// byte: 0xFF102030 becomes 0x00302010, and the alpha is lost.
COLORREF ToColorRef(Color c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }
RECT ToRECT(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The caller owns the bitmap; the pixel pointer is part of it and dies with it. At 32 bits a row
// has no padding, so pixel (x, y) is at y * width + x.
HBITMAP CreateDib(HDC dc, int width, int height, uint32_t** pixels) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  *pixels = static_cast<uint32_t*>(bits);
  return bmp;
}
}  // namespace

// ---------------------------------------------------------------- resources

GdiResources::~GdiResources() {
  for (auto& [key, font] : m_Fonts) DeleteObject(font);
  if (m_Scratch) DeleteObject(m_Scratch);
}

HFONT GdiResources::Font(const FontInfo& font) {
  auto key = std::make_tuple(font.name, font.size, font.bold, font.underline, font.italic);
  auto it = m_Fonts.find(key);
  if (it != m_Fonts.end()) return it->second;
  // A negative height asks for the character height in pixels, as the layouts mean it.
  HFONT f = CreateFontW(-font.size, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline, FALSE,
                        DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, font.name.c_str());
  // The stock font is cached under the key as well, so a font that could not be made is not tried
  // again. Deleting a stock object in the destructor does no harm.
  if (!f) f = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  m_Fonts[key] = f;
  return f;
}

HBITMAP GdiResources::Bitmap(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  // An unchanged serial means the pixels are already in place. Serial 0 identifies no image, so
  // such an image is copied again on each call.
  if (m_Scratch && image.serial != 0 && image.serial == m_ScratchSerial) return m_Scratch;
  if (!m_Scratch || image.width > m_ScratchWidth || image.height > m_ScratchHeight) {
    // Each side grows on its own and never shrinks: a 100x20 scratch asked for a 50x40 image
    // becomes 100x40. The old bitmap is given up only once the new one exists.
    const int w = std::max(image.width, m_ScratchWidth), h = std::max(image.height, m_ScratchHeight);
    uint32_t* pixels = nullptr;
    HBITMAP bmp = CreateDib(nullptr, w, h, &pixels);
    if (!bmp || !pixels) {
      if (bmp) DeleteObject(bmp);
      return nullptr;
    }
    if (m_Scratch) DeleteObject(m_Scratch);
    m_Scratch = bmp;
    m_ScratchPixels = pixels;
    m_ScratchWidth = w;
    m_ScratchHeight = h;
  }
  GdiFlush();  // no drawing may still read the bitmap's previous image
  const uint32_t* from = image.pixels.data();
  // Rows are copied one by one because the two widths differ: with a 10 wide image in a 100 wide
  // scratch, row 2 goes from index 20 to index 200.
  for (int y = 0; y < image.height; ++y)
    std::copy(from + static_cast<size_t>(y) * image.width, from + static_cast<size_t>(y + 1) * image.width,
              m_ScratchPixels + static_cast<size_t>(y) * m_ScratchWidth);
  m_ScratchSerial = image.serial;
  return m_Scratch;
}

void GdiResources::DropBitmaps() {
  // The scratch bitmap grew to the largest image of the old scale.
  if (m_Scratch) DeleteObject(m_Scratch);
  m_Scratch = nullptr;
  m_ScratchPixels = nullptr;
  m_ScratchWidth = m_ScratchHeight = 0;
  // Serial 0 matches no image, so the next call has to copy.
  m_ScratchSerial = 0;
}

Size GdiResources::MeasureText(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font(font));
  RECT rc = {0, 0, maxWidth > 0 ? maxWidth : 9999, 9999};
  // The style bits are handed to DrawTextW as they are, so the kText values must equal the DT_
  // ones. Alignment is dropped because only the size is wanted.
  UINT flags = (style & ~(kTextVCenter | kTextBottom | kTextCenter | kTextRight)) | DT_CALCRECT | DT_NOPREFIX;
  // On a single line the measured width may exceed maxWidth, which limits only wrapped text.
  if (!(style & kTextWordBreak)) flags |= DT_SINGLELINE;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, flags);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return Size{rc.right - rc.left, rc.bottom - rc.top};
}

// ---------------------------------------------------------------- back buffer

BackBuffer::~BackBuffer() {
  if (m_DC) {
    SelectObject(m_DC, m_Old);
    DeleteDC(m_DC);
  }
  if (m_Bitmap) DeleteObject(m_Bitmap);
}

bool BackBuffer::Ensure(int width, int height) {
  // A DIB section cannot have a zero side, so an empty window still gets a 1x1 buffer.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The buffer may be larger than asked for: step from row to row by Width(), not by the width
  // requested.
  if (m_DC && width <= m_Width && height <= m_Height) return true;
  if (!m_DC) m_DC = CreateCompatibleDC(nullptr);
  if (!m_DC) return false;
  uint32_t* pixels = nullptr;
  HBITMAP bmp = CreateDib(m_DC, std::max(width, m_Width), std::max(height, m_Height), &pixels);
  if (!bmp) return false;
  // Selecting the new bitmap releases the previous one from the context, which must happen before
  // it is deleted. The old contents are not carried over, and pointers from Pixels() become
  // invalid.
  HGDIOBJ prev = SelectObject(m_DC, bmp);
  // Only the first swap yields the context's own bitmap, which the destructor puts back before
  // deleting the context.
  if (!m_Old) m_Old = prev;
  if (m_Bitmap) DeleteObject(m_Bitmap);
  m_Bitmap = bmp;
  m_Pixels = pixels;
  m_Width = std::max(width, m_Width);
  m_Height = std::max(height, m_Height);
  return true;
}

// ---------------------------------------------------------------- canvas

GdiCanvas::GdiCanvas(HDC dc, GdiResources& resources) : m_DC(dc), m_Res(resources) {
  SetBkMode(m_DC, TRANSPARENT);
  m_ImageDC = CreateCompatibleDC(m_DC);
}

// Clips still pushed are undone here, so the caller's context gets back the state saved by the
// first of them.
GdiCanvas::~GdiCanvas() {
  while (!m_Saved.empty()) PopClip();
  if (m_ImageDC) DeleteDC(m_ImageDC);
}

void GdiCanvas::FillRect(const Rect& rect, Color color, int rx, int ry) {
  const unsigned alpha = color >> 24;
  if (alpha == 0 || rect.IsEmpty()) return;
  if (alpha == 255) {
    HBRUSH brush = CreateSolidBrush(ToColorRef(color));
    if (rx > 0 || ry > 0) {
      HGDIOBJ oldBrush = SelectObject(m_DC, brush);
      HGDIOBJ oldPen = SelectObject(m_DC, GetStockObject(NULL_PEN));
      // The null pen leaves the right and bottom edge undrawn: grow by one.
      RoundRect(m_DC, rect.left, rect.top, rect.right + 1, rect.bottom + 1, rx * 2, ry * 2);
      SelectObject(m_DC, oldPen);
      SelectObject(m_DC, oldBrush);
    } else {
      RECT rc = ToRECT(rect);
      ::FillRect(m_DC, &rc, brush);
    }
    DeleteObject(brush);
    return;
  }
  // Translucent: blend a single premultiplied pixel over the rectangle.
  Image pixel;
  pixel.width = pixel.height = 1;
  // AlphaBlend expects channels already multiplied by alpha: 0x80FF8000 has alpha 128, so red 255
  // becomes 128, green 128 becomes 64, and the pixel is 0x80804000.
  const uint32_t r = ((color >> 16) & 0xFF) * alpha / 255, g = ((color >> 8) & 0xFF) * alpha / 255,
                 b = (color & 0xFF) * alpha / 255;
  pixel.pixels = {(alpha << 24) | (r << 16) | (g << 8) | b};
  uint32_t* bits = nullptr;
  HBITMAP bmp = CreateDib(m_DC, 1, 1, &bits);
  if (!bmp) return;
  *bits = pixel.pixels[0];
  HGDIOBJ old = SelectObject(m_ImageDC, bmp);
  // The one pixel is stretched over the whole rectangle; fade is 255 because the alpha is already
  // in the pixel.
  Blend(m_ImageDC, rect, Rect(0, 0, 1, 1), 255);
  SelectObject(m_ImageDC, old);
  DeleteObject(bmp);
}

void GdiCanvas::DrawBorder(const Rect& rect, int width, Color color, int rx, int ry) {
  if ((color >> 24) == 0 || width <= 0) return;
  // PS_INSIDEFRAME makes a thick line grow inwards, so the border stays within the rectangle.
  HPEN pen = CreatePen(PS_SOLID | PS_INSIDEFRAME, width, ToColorRef(color));
  HGDIOBJ oldPen = SelectObject(m_DC, pen);
  HGDIOBJ oldBrush = SelectObject(m_DC, GetStockObject(NULL_BRUSH));
  if (rx > 0 || ry > 0) RoundRect(m_DC, rect.left, rect.top, rect.right, rect.bottom, rx * 2, ry * 2);
  else Rectangle(m_DC, rect.left, rect.top, rect.right, rect.bottom);
  SelectObject(m_DC, oldBrush);
  SelectObject(m_DC, oldPen);
  DeleteObject(pen);
}

void GdiCanvas::Blend(HDC src, const Rect& dest, const Rect& source, uint8_t fade) {
  if (dest.IsEmpty() || source.IsEmpty()) return;
  // The fade multiplies the alpha of each pixel: fade 128 shows an opaque pixel at about half
  // strength.
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, fade, AC_SRC_ALPHA};
  AlphaBlend(m_DC, dest.left, dest.top, dest.Width(), dest.Height(), src, source.left, source.top, source.Width(),
             source.Height(), bf);
}

// The direct copy also requires exactly width * height pixels, since StretchDIBits reads whole
// rows from the vector. Other images go through the scratch bitmap and are blended in one part or
// up to nine.
void GdiCanvas::DrawImage(const Image& image, const ImageDraw& draw) {
  // An opaque image drawn at its own size is a plain copy: straight from its pixels, it
  // needs no room in the scratch bitmap (the window backgrounds are the largest images).
  if (!image.hasAlpha && draw.fade == 255 && draw.corner.IsZero() && !draw.xtiled && !draw.ytiled &&
      draw.dest.Width() == draw.source.Width() && draw.dest.Height() == draw.source.Height() &&
      image.pixels.size() == static_cast<size_t>(image.width) * image.height) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = image.width;
    bi.bmiHeader.biHeight = -image.height;  // top-down: source rows count from the top
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    const Rect& d = draw.dest;
    const Rect& s = draw.source;
    StretchDIBits(m_DC, d.left, d.top, d.Width(), d.Height(), s.left, s.top, s.Width(), s.Height(),
                  image.pixels.data(), &bi, DIB_RGB_COLORS, SRCCOPY);
    return;
  }
  HBITMAP bmp = m_Res.Bitmap(image);
  if (!bmp) return;
  HGDIOBJ old = SelectObject(m_ImageDC, bmp);
  const Rect& d = draw.dest;
  const Rect& s = draw.source;
  auto part = [&](const Rect& dr, const Rect& sr, bool tileX, bool tileY) {
    if (dr.IsEmpty() || sr.IsEmpty()) return;
    if (!tileX && !tileY) {
      Blend(m_ImageDC, dr, sr, draw.fade);
      return;
    }
    // An axis without tiling steps over the full destination, so its loop runs once and the source
    // is stretched along it.
    const int stepX = tileX ? sr.Width() : dr.Width();
    const int stepY = tileY ? sr.Height() : dr.Height();
    for (int y = dr.top; y < dr.bottom; y += stepY) {
      for (int x = dr.left; x < dr.right; x += stepX) {
        const int w = std::min(stepX, dr.right - x), h = std::min(stepY, dr.bottom - y);
        Rect piece(x, y, x + w, y + h);
        // The last tile is cut in the source as well, not squeezed: a 10 wide source over 25
        // pixels gives pieces of 10, 10 and 5, the last from the first 5 columns.
        Rect src(sr.left, sr.top, tileX ? sr.left + w : sr.right, tileY ? sr.top + h : sr.bottom);
        Blend(m_ImageDC, piece, src, draw.fade);
      }
    }
  };
  const Rect& c = draw.corner;
  if (c.IsZero()) {
    part(d, s, draw.xtiled, draw.ytiled);
  } else {
    // Nine slices: corners keep their size, edges stretch along one axis, the middle
    // along both (or stays empty with hole).
    const int l = std::min(c.left, d.Width() / 2), r = std::min(c.right, d.Width() / 2);
    const int t = std::min(c.top, d.Height() / 2), b = std::min(c.bottom, d.Height() / 2);
    // Corners are limited to half the destination: two 8 pixel corners in a width of 10 become 5
    // and 5, and the empty middle is skipped. The source slices keep their 8 pixels, so those
    // corners are scaled down.
    const int xs[4] = {d.left, d.left + l, d.right - r, d.right};
    const int ys[4] = {d.top, d.top + t, d.bottom - b, d.bottom};
    const int sxs[4] = {s.left, s.left + c.left, s.right - c.right, s.right};
    const int sys[4] = {s.top, s.top + c.top, s.bottom - c.bottom, s.bottom};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (row == 1 && col == 1 && draw.hole) continue;
        // Only the middle column tiles across and only the middle row tiles down, so corners never
        // repeat.
        part(Rect(xs[col], ys[row], xs[col + 1], ys[row + 1]), Rect(sxs[col], sys[row], sxs[col + 1], sys[row + 1]),
             col == 1 && draw.xtiled, row == 1 && draw.ytiled);
      }
    }
  }
  // The scratch bitmap must leave the context here, or the resources object could not delete it
  // when it grows or is dropped.
  SelectObject(m_ImageDC, old);
}

void GdiCanvas::DrawText(const std::wstring& text, const Rect& rect, Color color, const FontInfo& font,
                         unsigned style) {
  if (text.empty() || rect.IsEmpty()) return;
  HGDIOBJ old = SelectObject(m_DC, m_Res.Font(font));
  ::SetTextColor(m_DC, ToColorRef(color));
  RECT rc = ToRECT(rect);
  UINT flags = style | DT_NOPREFIX;
  if (!(style & kTextSingleLine) && (style & (kTextVCenter | kTextBottom))) {
    // The system centres only single lines vertically; place wrapped text ourselves.
    RECT calc = rc;
    ::DrawTextW(m_DC, text.c_str(), static_cast<int>(text.size()), &calc, (flags | DT_CALCRECT) & ~(DT_VCENTER | DT_BOTTOM));
    const int h = calc.bottom - calc.top;
    const int room = rc.bottom - rc.top;
    // With 20 pixels of text in a height of 60, bottom alignment moves the top down by 40 and
    // centring by 20. Text taller than the rectangle starts at its top.
    if (h < room) rc.top += (style & kTextBottom) ? room - h : (room - h) / 2;
    flags &= ~(DT_VCENTER | DT_BOTTOM);
  }
  ::DrawTextW(m_DC, text.c_str(), static_cast<int>(text.size()), &rc, flags);
  SelectObject(m_DC, old);
}

Size GdiCanvas::MeasureText(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth) {
  return m_Res.MeasureText(text, font, style, maxWidth);
}

void GdiCanvas::PushClip(const Rect& rect) {
  // The state is saved before the clip is narrowed, so nested clips can only shrink the area and
  // each pop returns to the one before.
  m_Saved.push_back(SaveDC(m_DC));
  IntersectClipRect(m_DC, rect.left, rect.top, rect.right, rect.bottom);
}

void GdiCanvas::PopClip() {
  if (m_Saved.empty()) return;
  // This restores the whole state of the context, including selected objects and text colour, not
  // just the clip.
  RestoreDC(m_DC, m_Saved.back());
  m_Saved.pop_back();
}

}  // namespace zvui

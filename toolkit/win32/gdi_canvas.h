// The GDI canvas: paints into a memory DC holding a 32-bit top-down DIB section.
// Images are blended with AlphaBlend (premultiplied alpha, fade as constant alpha),
// 9-sliced by their corner widths; text uses GDI fonts by pixel size with ClearType.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "toolkit/core/canvas.h"

namespace zvui {

// Fonts kept for the life of a window, and one scratch bitmap that images are copied
// into to be drawn: a bitmap per image would keep a second copy of every decoded image
// for as long as the window lives, beyond what the image cache releases.
class GdiResources {
 public:
  GdiResources() = default;
  ~GdiResources();
  GdiResources(const GdiResources&) = delete;
  GdiResources& operator=(const GdiResources&) = delete;

  HFONT Font(const FontInfo& font);
  // A DIB section holding the image's premultiplied pixels at its top left corner (it
  // may be larger); valid until the next call.
  HBITMAP Bitmap(const Image& image);
  // Frees the scratch bitmap (after a change of scale, whose images have other sizes);
  // the next draw makes one of the size it needs.
  void DropBitmaps();
  Size MeasureText(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth);

 private:
  std::map<std::tuple<std::wstring, int, bool, bool, bool>, HFONT> m_Fonts;
  HBITMAP m_Scratch = nullptr;
  uint32_t* m_ScratchPixels = nullptr;
  int m_ScratchWidth = 0;
  int m_ScratchHeight = 0;
  uint64_t m_ScratchSerial = 0;  // the image the scratch holds: addresses may be reused
};

// A 32-bit top-down DIB section with its memory DC, reused between paints.
class BackBuffer {
 public:
  BackBuffer() = default;
  ~BackBuffer();
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  // Makes the buffer at least this size; false when the system refuses.
  bool Ensure(int width, int height);
  HDC DC() const { return m_DC; }
  uint32_t* Pixels() const { return m_Pixels; }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

 private:
  HDC m_DC = nullptr;
  HBITMAP m_Bitmap = nullptr;
  HGDIOBJ m_Old = nullptr;
  uint32_t* m_Pixels = nullptr;
  int m_Width = 0;
  int m_Height = 0;
};

class GdiCanvas : public Canvas {
 public:
  GdiCanvas(HDC dc, GdiResources& resources);
  ~GdiCanvas() override;

  void FillRect(const Rect& rect, Color color, int rx = 0, int ry = 0) override;
  void DrawBorder(const Rect& rect, int width, Color color, int rx = 0, int ry = 0) override;
  void DrawImage(const Image& image, const ImageDraw& draw) override;
  void DrawText(const std::wstring& text, const Rect& rect, Color color, const FontInfo& font,
                unsigned style) override;
  Size MeasureText(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth = 0) override;
  void PushClip(const Rect& rect) override;
  void PopClip() override;

 private:
  void Blend(HDC src, const Rect& dest, const Rect& source, uint8_t fade);

  HDC m_DC;
  GdiResources& m_Res;
  HDC m_ImageDC = nullptr;
  std::vector<int> m_Saved;
};

}  // namespace zvui

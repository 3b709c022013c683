// Skin images at the window's scale: the @2x twin of a file (or, without one, the plain
// file) resampled to the size the scale needs, by area averaging on premultiplied pixels
// (each device pixel is the mean of the source area it covers: no ringing, no lost
// lines), and kept per file, mask and scale.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "toolkit/core/dpi_scale.h"
#include "toolkit/core/image.h"

namespace zvui {

// The image resized to width x height by area averaging (both directions; enlarging
// spreads each source pixel over the device pixels it covers). An empty image or size
// gives an empty result. The result has a new serial.
Image ResampleArea(const Image& source, int width, int height);

// "res/a/b.png" -> "res/a/b@2x.png": the twin drawn at twice the resolution.
std::wstring TwinImageName(const std::wstring& file);

class ScaledImageCache {
 public:
  using Loader = std::function<bool(const std::wstring& name, std::string* bytes)>;

  explicit ScaledImageCache(Loader loader = nullptr) : m_Loader(std::move(loader)) {}
  void SetLoader(Loader loader) {
    m_Loader = std::move(loader);
    Clear();
  }

  // The image to draw for base (the decoded plain file, as the layout names it) at the
  // scale: base itself at 96 DPI, else the twin or base resized to the scale's size of
  // base, or to size when given (an image drawn whole at its own size in layout units
  // gets exactly the pixels of its device rectangle, which rounding can make a pixel
  // smaller or larger). A missing twin is logged once per file and process.
  const Image* Get(const std::wstring& file, bool hasMask, Color mask, const Image& base, const DpiScale& scale,
                   Size size = Size{});
  // Drops the images of every other scale (after the window moved to a new DPI).
  void KeepOnly(const DpiScale& scale);
  void Clear() { m_Images.clear(); }
  size_t Count() const { return m_Images.size(); }

 private:
  struct Key {
    std::wstring file;  // normalised name and mask
    int dpi;
    int cx, cy;
    bool operator<(const Key& o) const {
      if (dpi != o.dpi) return dpi < o.dpi;
      if (cx != o.cx) return cx < o.cx;
      if (cy != o.cy) return cy < o.cy;
      return file < o.file;
    }
  };
  Loader m_Loader;
  std::map<Key, std::unique_ptr<Image>> m_Images;
};

}  // namespace zvui

// Images of the skin: the image-attribute mini-language of the layouts, decoded bitmaps
// (premultiplied BGRA, top row first) and a cache keyed by file and mask colour.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/geometry.h"

namespace zvui {

// One image attribute: either a bare archive path ("res\mainWnd\bg1.png") or a list of
// key='value' pairs: file='' dest='l,t,r,b' source='l,t,r,b' corner='l,t,r,b'
// mask='#FFFF0000' fade='0..255' hole='true' xtiled='true' ytiled='true'.
struct ImageAttr {
  std::wstring file;
  bool hasDest = false;
  Rect dest;            // relative to the control's rectangle
  bool hasSource = false;
  Rect source;          // part of the bitmap to draw
  Rect corner;          // 9-slice border widths (left, top, right, bottom) in bitmap pixels
  bool hasMask = false;
  Color mask = 0;       // pixels of this RGB colour become transparent
  uint8_t fade = 255;   // overall opacity
  bool hole = false;    // leave the middle of a 9-slice image undrawn
  bool xtiled = false;
  bool ytiled = false;
};

// Parses an image attribute. False for text that names no file (empty or only pairs
// without file=''); unknown keys are skipped. A bare text is the file name itself.
bool ParseImageAttr(const std::wstring& text, ImageAttr* out);

struct Image {
  uint64_t serial = 0;             // unique per decoded image, for native caches
  int width = 0;
  int height = 0;
  bool hasAlpha = false;           // some pixel is not fully opaque
  std::vector<uint32_t> pixels;    // premultiplied, 0xAARRGGBB in native order (B,G,R,A bytes)
};

// The largest image decoded, in pixels (64 MiB of BGRA). A few bytes of a damaged file
// can claim any size: a 32-bit process that tried it would run out of memory.
constexpr size_t kMaxImagePixels = size_t{1} << 24;

// A serial no other image has (decoded or made from another one).
uint64_t NewImageSerial();

// Decodes PNG (and the other formats of the decoder) into a premultiplied image. With a
// mask, pixels whose RGB equals the mask's RGB become fully transparent. False for a
// file that cannot be decoded, is larger than kMaxImagePixels, or is a PNG with a chunk
// that runs past its end.
bool DecodeImage(const void* data, size_t size, Image* out, bool hasMask = false, Color mask = 0);

// Loads images through a byte loader (the window's skin source) and keeps them, misses
// included, so a missing animation frame costs one lookup only. An image is decoded on
// its first Get; what is released is decoded again by the next Get of it. A pointer from
// Get stays valid until that image is released or the cache cleared.
class ImageCache {
 public:
  using Loader = std::function<bool(const std::wstring& name, std::string* bytes)>;

  explicit ImageCache(Loader loader = nullptr) : m_Loader(std::move(loader)) {}
  void SetLoader(Loader loader) { m_Loader = std::move(loader); Clear(); }

  // The decoded image, or null when the file is missing or cannot be decoded.
  const Image* Get(const std::wstring& file, bool hasMask = false, Color mask = 0);
  void Clear() { m_Images.clear(); }

  // Drops the decoded image of a file, with every mask it was decoded with.
  void Release(const std::wstring& file);

  // Release of what a view no longer draws: Mark() starts a period, and
  // ReleaseUnusedSince(mark) drops every decoded image no Get has asked for since.
  // Returns the number of images dropped. Misses are kept (they hold no pixels).
  uint64_t Mark() { return ++m_Period; }
  size_t ReleaseUnusedSince(uint64_t mark);

  // What the cache holds and has done, for measurements and tests.
  size_t DecodedCount() const;
  size_t DecodedBytes() const;
  uint64_t DecodeCount() const { return m_Decodes; }
  bool IsDecoded(const std::wstring& file, bool hasMask = false, Color mask = 0) const;

 private:
  struct Entry {
    std::unique_ptr<Image> image;  // null: a miss
    uint64_t lastUse = 0;          // the period of the latest Get
  };
  static std::wstring Key(const std::wstring& file, bool hasMask, Color mask);

  Loader m_Loader;
  std::map<std::wstring, Entry> m_Images;  // key: name + mask
  uint64_t m_Period = 0;
  uint64_t m_Decodes = 0;
};

}  // namespace zvui

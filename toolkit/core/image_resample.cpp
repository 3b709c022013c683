/*
 * Resizes premultiplied images by area averaging and caches the results per file, mask, DPI and
 * size. A lookup returns the plain image at identity scale; otherwise it tries the twin file where
 * the scale calls for it, falls back to the plain image, and resamples to the wanted size.
 * AreaTaps computes the weights once per axis, and ResampleArea applies them in a horizontal and
 * then a vertical pass. A size that cannot be produced is stored as null, and the caller then gets
 * the plain image.
 */
#include "toolkit/core/image_resample.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "base/log.h"

namespace zvui {

namespace {

// One output pixel's share of the source along an axis: source index and weight.
struct Tap {
  int index;
  double weight;
};

// For each of n output pixels, the source pixels of [i * src / n, (i + 1) * src / n)
// with the length of their overlap, normalised to a sum of 1.
std::vector<std::vector<Tap>> AreaTaps(int src, int n) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(n));
  const double step = double(src) / n;
  for (int i = 0; i < n; ++i) {
    const double a = i * step, b = (i + 1) * step;
    const int first = static_cast<int>(std::floor(a));
    // For src = 3 and n = 2 the step is 1.5: pixel 0 covers [0, 1.5), so sources 0 and 1 overlap
    // by 1 and 0.5 and weigh 2/3 and 1/3. The min keeps a rounding error in b from reaching past
    // the last source pixel.
    const int last = std::min(src - 1, static_cast<int>(std::ceil(b)) - 1);
    double total = 0;
    for (int s = first; s <= last; ++s) {
      const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
      // Skips slivers that come from floating-point error rather than real overlap.
      if (w <= 1e-12) continue;
      taps[i].push_back(Tap{s, w});
      total += w;
    }
    // When enlarging, the overlaps sum to less than 1: from 1 pixel to 2, each covers 0.5 of the
    // source, and dividing by the total restores full brightness.
    for (Tap& t : taps[i]) t.weight /= total;
  }
  return taps;
}

// Folds names in the same way as ImageCache::Key, so both caches treat the same spellings as one
// file.
std::wstring NormalisedName(const std::wstring& file) {
  std::wstring key = file;
  for (auto& c : key) {
    if (c == L'\\') c = L'/';
    else if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return key;
}

}  // namespace

Image ResampleArea(const Image& source, int width, int height) {
  Image out;
  // On failure the result has no pixels and serial 0; ScaledImageCache::Get recognises it by the
  // empty pixels.
  if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0 ||
      source.pixels.size() < static_cast<size_t>(source.width) * source.height ||
      static_cast<size_t>(width) * static_cast<size_t>(height) > kMaxImagePixels)
    return out;
  out.serial = NewImageSerial();
  out.width = width;
  out.height = height;
  out.hasAlpha = source.hasAlpha;
  out.pixels.resize(static_cast<size_t>(width) * height);
  const auto xt = AreaTaps(source.width, width);
  const auto yt = AreaTaps(source.height, height);
  // Rows first into a float buffer (4 channels), then columns. Premultiplied channels
  // average correctly: a transparent pixel adds nothing to the colour of its neighbours.
  std::vector<float> rows(static_cast<size_t>(width) * source.height * 4);
  // The intermediate buffer has the output's width but the source's height, so every source row is
  // processed here.
  for (int y = 0; y < source.height; ++y) {
    const uint32_t* in = &source.pixels[static_cast<size_t>(y) * source.width];
    float* o = &rows[static_cast<size_t>(y) * width * 4];
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& t : xt[x]) {
        const uint32_t p = in[t.index];
        const float w = static_cast<float>(t.weight);
        acc[0] += w * (p & 0xFF);
        acc[1] += w * ((p >> 8) & 0xFF);
        acc[2] += w * ((p >> 16) & 0xFF);
        acc[3] += w * (p >> 24);
      }
      std::copy(acc, acc + 4, o + x * 4);
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      // A tap's index now selects a row of the intermediate buffer, at the already final x.
      for (const Tap& t : yt[y]) {
        const float* p = &rows[(static_cast<size_t>(t.index) * width + x) * 4];
        const float w = static_cast<float>(t.weight);
        for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
      }
      uint32_t ch[4];
      for (int c = 0; c < 4; ++c) ch[c] = static_cast<uint32_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
      // Rounding may leave a colour channel above its alpha; premultiplied data forbids it.
      for (int c = 0; c < 3; ++c) ch[c] = std::min(ch[c], ch[3]);
      out.pixels[static_cast<size_t>(y) * width + x] = ch[0] | (ch[1] << 8) | (ch[2] << 16) | (ch[3] << 24);
    }
  }
  return out;
}

std::wstring TwinImageName(const std::wstring& file) {
  const size_t slash = file.find_last_of(L"/\\");
  const size_t dot = file.rfind(L'.');
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return file + L"@2x";
  return file.substr(0, dot) + L"@2x" + file.substr(dot);
}

const Image* ScaledImageCache::Get(const std::wstring& file, bool hasMask, Color mask, const Image& base,
                                   const DpiScale& scale, Size wanted) {
  if (scale.IsIdentity()) return &base;
  const Size size =
      wanted.cx > 0 && wanted.cy > 0 ? wanted : scale.ImageSize(base.width, base.height);
  std::wstring name = NormalisedName(file);
  if (hasMask) name += L"|" + std::to_wstring(mask & 0x00FFFFFF);
  // The size is part of the key, so one file drawn at two sizes holds two entries at the same DPI.
  const Key key{name, scale.Dpi(), size.cx, size.cy};
  auto it = m_Images.find(key);
  // A null entry records that this size could not be made, so the attempt is not repeated on every
  // paint.
  if (it != m_Images.end()) return it->second ? it->second.get() : &base;

  std::unique_ptr<Image> result;
  if (scale.ImageSet() == 2) {
    std::string bytes;
    Image twin;
    if (m_Loader && m_Loader(TwinImageName(file), &bytes) &&
        DecodeImage(bytes.data(), bytes.size(), &twin, hasMask, mask)) {
      // A twin that already has the exact size is moved in as it is, which keeps its pixels
      // unfiltered.
      result = std::make_unique<Image>(twin.width == size.cx && twin.height == size.cy
                                           ? std::move(twin)
                                           : ResampleArea(twin, size.cx, size.cy));
    } else {
      static std::set<std::wstring> logged;  // UI thread only
      if (logged.insert(name).second) ZV_LOG(L"No 2x image for %ls: the 1x image is scaled\r\n", file.c_str());
    }
  }
  if (!result) result = std::make_unique<Image>(ResampleArea(base, size.cx, size.cy));
  if (result->pixels.empty()) result.reset();  // too large or empty: draw the plain image stretched
  // Taken before the move below; moving the unique_ptr leaves the Image at the same address.
  const Image* image = result ? result.get() : &base;
  m_Images[key] = std::move(result);
  return image;
}

void ScaledImageCache::KeepOnly(const DpiScale& scale) {
  for (auto it = m_Images.begin(); it != m_Images.end();) {
    // Every size at the current DPI stays. Pointers that Get returned for the erased entries are
    // no longer valid.
    if (it->first.dpi != scale.Dpi()) it = m_Images.erase(it);
    else ++it;
  }
}

}  // namespace zvui

/*
 * Turns the image attributes of layouts into fields, decodes file bytes into premultiplied pixels,
 * and keeps the results per file and mask. A cache lookup folds the name into a key and returns
 * the stored entry; otherwise it runs the loader and the decoder and stores the outcome, a failure
 * being stored as a null image. Each lookup stamps its entry with the current period, which the
 * release of unused images compares with a mark. Serials come from one unlocked counter, so
 * decoding belongs on the UI thread.
 */
#include "toolkit/core/image.h"

#include "toolkit/core/attributes.h"

#define STBI_NO_STDIO
#include "stb_image.h"

#include <cstdint>
#include <cstring>

namespace zvui {

namespace {

// Reads a value after key= : quoted with ' or " (the layouts use '), or up to a space.
bool ReadValue(const std::wstring& text, size_t& i, std::wstring* value) {
  if (i >= text.size()) return false;
  wchar_t quote = text[i];
  if (quote == L'\'' || quote == L'"') {
    size_t end = text.find(quote, i + 1);
    // An unclosed quote stops the caller's whole parse; the pairs read before it keep their
    // effect.
    if (end == std::wstring::npos) return false;
    *value = text.substr(i + 1, end - i - 1);
    i = end + 1;
    return true;
  }
  // Only a space ends an unquoted value. In fade=128,hole=true the value of fade is
  // "128,hole=true", and hole is not seen as a key.
  size_t end = text.find(L' ', i);
  if (end == std::wstring::npos) end = text.size();
  *value = text.substr(i, end - i);
  i = end;
  return true;
}

// The decoder reserves room for a PNG data chunk from the length the chunk claims, before
// reading it: a hundred bytes claiming a chunk of a gigabyte would have it reserve two.
// Every chunk up to IEND must therefore lie inside the file (the decoder fails on one
// that does not anyway, only after the reservation). Files of other formats pass.
bool PngChunksFit(const unsigned char* data, size_t size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return true;
  size_t at = 8;
  while (at + 8 <= size) {
    const uint32_t length = (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
                            (uint32_t{data[at + 2]} << 8) | data[at + 3];
    // The loop condition guarantees at + 8 <= size, so the subtraction cannot wrap, whereas at + 8
    // + length could on 32 bits. With 100 bytes and at = 8, a chunk may claim at most 84.
    if (length > size - at - 8) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += size_t{12} + length;  // length, type, data, CRC
  }
  // Running out of chunks without an IEND is no failure here; the decoder judges such a file.
  return true;
}

}  // namespace

bool ParseImageAttr(const std::wstring& text, ImageAttr* out) {
  *out = ImageAttr();
  // A bare path has no key='value' pair.
  if (text.find(L'=') == std::wstring::npos) {
    // Only the outer spaces are cut, so a bare path may contain spaces.
    size_t b = text.find_first_not_of(L' ');
    if (b == std::wstring::npos) return false;
    size_t e = text.find_last_not_of(L' ');
    out->file = text.substr(b, e - b + 1);
    return true;
  }
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == L' ' || text[i] == L',' || text[i] == L'\t')) ++i;
    size_t eq = text.find(L'=', i);
    if (eq == std::wstring::npos) break;
    std::wstring key = ToLowerAscii(text.substr(i, eq - i));
    while (!key.empty() && key.back() == L' ') key.pop_back();
    i = eq + 1;
    while (i < text.size() && text[i] == L' ') ++i;
    std::wstring value;
    if (!ReadValue(text, i, &value)) break;
    if (key == L"file" || key == L"res") {
      out->file = value;
    } else if (key == L"dest") {
      out->hasDest = true;
      out->dest = ParseRect(value);
    } else if (key == L"source") {
      out->hasSource = true;
      out->source = ParseRect(value);
    } else if (key == L"corner") {
      out->corner = ParseRect(value);
    } else if (key == L"mask") {
      Color c = 0;
      // A colour that does not parse leaves hasMask false, so the image is drawn unmasked instead
      // of with colour 0 as its mask.
      if (ParseColor(value, &c)) {
        out->hasMask = true;
        out->mask = c;
      }
    } else if (key == L"fade") {
      int v = 255;
      // Clamped before narrowing: 300 becomes 255, where a plain cast to uint8_t would give 44.
      if (ParseInt(value, &v)) out->fade = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    } else if (key == L"hole") {
      out->hole = ParseBool(value);
    } else if (key == L"xtiled") {
      out->xtiled = ParseBool(value);
    } else if (key == L"ytiled") {
      out->ytiled = ParseBool(value);
    }
  }
  return !out->file.empty();
}

uint64_t NewImageSerial() {
  // The first serial given out is 1, so the 0 of a default Image never equals a real one.
  static uint64_t nextSerial = 0;  // UI thread only
  return ++nextSerial;
}

bool DecodeImage(const void* data, size_t size, Image* out, bool hasMask, Color mask) {
  // The decoder takes its length as an int, hence the upper limit.
  if (!data || size == 0 || size > 0x7FFFFFFF) return false;
  if (!PngChunksFit(static_cast<const unsigned char*>(data), size)) return false;
  int w = 0, h = 0, n = 0;
  // The size from the header first, before the decoder allocates for it.
  if (!stbi_info_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &n) || w <= 0 ||
      h <= 0 || static_cast<size_t>(w) * static_cast<size_t>(h) > kMaxImagePixels)
    return false;
  // The 4 asks for RGBA whatever the file holds, which is what the i * 4 indexing below relies on;
  // n only reports the file's own channel count.
  unsigned char* rgba =
      stbi_load_from_memory(static_cast<const stbi_uc*>(data), static_cast<int>(size), &w, &h, &n, 4);
  if (!rgba) return false;
  out->serial = NewImageSerial();
  out->width = w;
  out->height = h;
  out->hasAlpha = false;
  out->pixels.resize(static_cast<size_t>(w) * h);
  const uint32_t maskRgb = mask & 0x00FFFFFF;
  for (size_t i = 0; i < out->pixels.size(); ++i) {
    uint32_t r = rgba[i * 4], g = rgba[i * 4 + 1], b = rgba[i * 4 + 2], a = rgba[i * 4 + 3];
    // Compared before premultiplying, while the colours are still those of the file, and before
    // the alpha test, so that a masked pixel also sets hasAlpha.
    if (hasMask && ((r << 16) | (g << 8) | b) == maskRgb) a = 0;
    if (a < 255) out->hasAlpha = true;
    // Adding 127 rounds to nearest: r = 200 with a = 128 gives (25600 + 127) / 255 = 100. With a =
    // 0 every channel becomes 0.
    r = (r * a + 127) / 255;
    g = (g * a + 127) / 255;
    b = (b * a + 127) / 255;
    out->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  stbi_image_free(rgba);
  return true;
}

std::wstring ImageCache::Key(const std::wstring& file, bool hasMask, Color mask) {
  std::wstring key = file;
  for (auto& c : key) {
    if (c == L'\\') c = L'/';
    else if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  // The alpha byte is dropped because DecodeImage ignores it too: 0xFFFF0000 and 0x00FF0000 both
  // add "|16711680" and share an entry.
  if (hasMask) key += L"|" + std::to_wstring(mask & 0x00FFFFFF);
  return key;
}

const Image* ImageCache::Get(const std::wstring& file, bool hasMask, Color mask) {
  const std::wstring key = Key(file, hasMask, mask);
  auto it = m_Images.find(key);
  if (it != m_Images.end()) {
    it->second.lastUse = m_Period;
    return it->second.image.get();
  }
  std::unique_ptr<Image> image;
  std::string bytes;
  // The loader gets the name as the caller wrote it, not the folded key.
  if (m_Loader && m_Loader(file, &bytes)) {
    image = std::make_unique<Image>();
    ++m_Decodes;
    if (!DecodeImage(bytes.data(), bytes.size(), image.get(), hasMask, mask)) image.reset();
  }
  const Image* result = image.get();
  Entry& entry = m_Images[key];
  entry.image = std::move(image);
  entry.lastUse = m_Period;
  return result;
}

void ImageCache::Release(const std::wstring& file) {
  const std::wstring key = Key(file, false, 0);
  auto plain = m_Images.find(key);
  // A miss is left in place, so releasing a missing file does not make the next Get ask the loader
  // again; only Clear does that.
  if (plain != m_Images.end() && plain->second.image) m_Images.erase(plain);
  // The map is sorted, so all masked variants of a file stand together from this prefix on, and
  // the scan can stop at the first key without it.
  const std::wstring masked = key + L"|";
  for (auto it = m_Images.lower_bound(masked);
       it != m_Images.end() && it->first.compare(0, masked.size(), masked) == 0;) {
    if (it->second.image) it = m_Images.erase(it);
    else ++it;
  }
}

size_t ImageCache::ReleaseUnusedSince(uint64_t mark) {
  size_t dropped = 0;
  for (auto it = m_Images.begin(); it != m_Images.end();) {
    // If Mark returned 5, an image last asked for in period 4 goes and one asked for in period 5
    // stays.
    if (it->second.image && it->second.lastUse < mark) {
      it = m_Images.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  return dropped;
}

size_t ImageCache::DecodedCount() const {
  size_t n = 0;
  for (const auto& entry : m_Images) n += entry.second.image ? 1 : 0;
  return n;
}

size_t ImageCache::DecodedBytes() const {
  size_t n = 0;
  for (const auto& entry : m_Images)
    if (entry.second.image) n += entry.second.image->pixels.size() * sizeof(uint32_t);
  return n;
}

bool ImageCache::IsDecoded(const std::wstring& file, bool hasMask, Color mask) const {
  // A pure query: it neither loads the file nor renews lastUse.
  auto it = m_Images.find(Key(file, hasMask, mask));
  return it != m_Images.end() && it->second.image;
}

}  // namespace zvui

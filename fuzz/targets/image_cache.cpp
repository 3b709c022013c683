// Image files of the skin decoded through the image cache (PNG, JPEG, BMP, GIF), with
// and without a mask colour. Input: one byte (mask on or off) and four (the mask), then
// the file.
#include "fuzz_support.h"

#include "toolkit/core/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const bool hasMask = input.Bool();
  const zvui::Color mask = input.U32();
  const std::string file = input.Rest();
  int loads = 0;
  zvui::ImageCache cache([&](const std::wstring&, std::string* bytes) {
    ++loads;
    *bytes = file;
    return true;
  });
  const zvui::Image* image = cache.Get(L"res\\Image.png", hasMask, mask);
  if (image) {
    FUZZ_CHECK(image->width > 0 && image->height > 0);
    FUZZ_CHECK(image->pixels.size() == static_cast<size_t>(image->width) * image->height);
    for (uint32_t p : image->pixels) {
      const uint32_t a = p >> 24;
      // Premultiplied: no colour channel exceeds the alpha.
      FUZZ_CHECK(((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a);
    }
  }
  // The same name in another spelling is the same entry, a miss included.
  FUZZ_CHECK(cache.Get(L"RES/image.PNG", hasMask, mask) == image);
  FUZZ_CHECK(loads == 1);
  return 0;
}

// The image-attribute mini-language: a bare path or key='value' pairs.
#include "fuzz_support.h"

#include "base/text.h"
#include "toolkit/core/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Utils::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  zvui::ImageAttr attr;
  const bool named = zvui::ParseImageAttr(text, &attr);
  FUZZ_CHECK(named == !attr.file.empty());
  if (text.find(L'=') == std::wstring::npos && named) {
    // A bare path is the text without its outer blanks.
    FUZZ_CHECK(text.find(attr.file) != std::wstring::npos);
    FUZZ_CHECK(attr.file.front() != L' ' && attr.file.back() != L' ');
  }
  return 0;
}

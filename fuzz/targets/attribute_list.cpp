// Attribute lists (<Default value="..."/>) and the value forms of the layout dialect.
// A list written back from its pairs must read back to the same pairs.
#include "fuzz_support.h"

#include "base/text.h"
#include "toolkit/core/attributes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = Utils::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  const auto pairs = zvui::ParseAttributeList(text);
  std::wstring rebuilt;
  for (const auto& [name, value] : pairs) {
    FUZZ_CHECK(name.find(L'=') == std::wstring::npos);
    // A value runs to the next quote of its own kind, so it lacks one of the two.
    const wchar_t quote = value.find(L'"') == std::wstring::npos ? L'"' : L'\'';
    FUZZ_CHECK(value.find(quote) == std::wstring::npos);
    if (!rebuilt.empty()) rebuilt += L' ';
    rebuilt += name + L'=' + quote + value + quote;
  }
  FUZZ_CHECK(zvui::ParseAttributeList(rebuilt) == pairs);

  zvui::Color color = 0;
  zvui::ParseColor(text, &color);
  int value = 0;
  zvui::ParseInt(text, &value);
  zvui::ParseRect(text);
  zvui::ParseSize(text);
  zvui::ParseBool(text);
  return 0;
}

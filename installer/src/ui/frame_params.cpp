#include "ui/frame_params.h"

#include <cwchar>
#include <cwctype>

namespace {

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return i == a.size() && b[i] == 0;
}

// Decimal integers separated by single characters ("1,1", "5,5,5,5"). Missing numbers
// stay 0, like a scanner that stops at the first mismatch.
void ParseIntegers(const std::wstring& text, int* out, int count) {
  const wchar_t* p = text.c_str();
  for (int i = 0; i < count; ++i) {
    wchar_t* end = nullptr;
    const long value = std::wcstol(p, &end, 10);
    if (end == p) return;
    out[i] = static_cast<int>(value);
    if (*end == 0) return;
    p = end + 1;
  }
}

int ParseInteger(const std::wstring& text) {
  int value = 0;
  ParseIntegers(text, &value, 1);
  return value;
}

}  // namespace

FrameParams MakeFrameParams(const std::wstring& layoutFile) {
  FrameParams params;
  params.m_LayoutFile = layoutFile;
  const size_t dot = layoutFile.rfind(L'.');
  params.m_ClassName = dot == std::wstring::npos ? layoutFile : layoutFile.substr(0, dot);
  return params;
}

int DialogResultForClick(DialogButton button) {
  switch (button) {
    case DialogButton::kOk: return kDialogResultOk;
    case DialogButton::kCancel: return kDialogResultCancel;
    case DialogButton::kOther: break;
  }
  return kDialogResultOther;
}

ShadowSettings ReadShadowSettings(const AttributeLookup& attribute) {
  ShadowSettings shadow;
  std::wstring value;
  if (!attribute(L"showshadow", value) || !EqualsNoCase(value, L"true")) return shadow;
  shadow.enabled = true;
  if (attribute(L"shadowimage", value)) {
    shadow.hasImage = true;
    shadow.image = value;
    if (attribute(L"shadowcorner", value)) ParseIntegers(value, shadow.corner, 4);
    if (attribute(L"shadowholeoffset", value)) ParseIntegers(value, shadow.holeOffset, 4);
  }
  if (attribute(L"shadowsize", value)) {
    shadow.hasSize = true;
    shadow.size = ParseInteger(value);
  }
  if (attribute(L"shadowsharpness", value)) {
    shadow.hasSharpness = true;
    shadow.sharpness = ParseInteger(value);
  }
  if (attribute(L"shadowdarkness", value)) {
    shadow.hasDarkness = true;
    shadow.darkness = ParseInteger(value);
  }
  if (attribute(L"shadowposition", value)) {
    int xy[2] = {0, 0};
    ParseIntegers(value, xy, 2);
    shadow.hasPosition = true;
    shadow.positionX = xy[0];
    shadow.positionY = xy[1];
  }
  if (attribute(L"shadowcolor", value)) {
    const wchar_t* p = value.c_str();
    if (*p == L'#') ++p;
    shadow.hasColor = true;
    shadow.color = std::wcstoul(p, nullptr, 16);
  }
  return shadow;
}

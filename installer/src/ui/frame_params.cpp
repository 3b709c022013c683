/*
 * Turns layout names, dialog buttons and Window attributes into plain values without touching a
 * window. The shadow reader asks for each attribute through a callback, reuses one string for the
 * answers and raises a flag beside each optional value it finds, so that a caller can tell an
 * absent value from a zero.
 */
#include "ui/frame_params.h"

#include "toolkit/core/attributes.h"

namespace {

// The parser's result is ignored; text that leaves value unwritten gives 0.
int ParseInteger(const std::wstring& text) {
  int value = 0;
  zvui::ParseInt(text, &value);
  return value;
}

void CopyRect(const zvui::Rect& r, int* out) {
  out[0] = r.left;
  out[1] = r.top;
  out[2] = r.right;
  out[3] = r.bottom;
}

}  // namespace

FrameParams MakeFrameParams(const std::wstring& layoutFile) {
  FrameParams params;
  params.m_LayoutFile = layoutFile;
  const size_t dot = layoutFile.rfind(L'.');
  // Only the last dot counts: "a.b.xml" gives "a.b", and a name without a dot is kept whole.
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
  if (!attribute(L"showshadow", value) || !zvui::EqualsNoCase(value, L"true")) return shadow;
  shadow.enabled = true;
  if (attribute(L"shadowimage", value)) {
    shadow.hasImage = true;
    shadow.image = value;
    // Corner and hole offset are read only together with an image.
    if (attribute(L"shadowcorner", value)) CopyRect(zvui::ParseRect(value), shadow.corner);
    if (attribute(L"shadowholeoffset", value)) CopyRect(zvui::ParseRect(value), shadow.holeOffset);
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
    const zvui::Size xy = zvui::ParseSize(value);
    shadow.hasPosition = true;
    shadow.positionX = xy.cx;
    shadow.positionY = xy.cy;
  }
  // Parsed into a local first, so text that is no colour leaves both the flag and the stored
  // colour untouched.
  zvui::Color color = 0;
  if (attribute(L"shadowcolor", value) && zvui::ParseColor(value, &color)) {
    shadow.hasColor = true;
    shadow.color = color;
  }
  return shadow;
}

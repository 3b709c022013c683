// Parsing of attribute values of the layout dialect. Each function is lenient in the
// way layouts are written (spaces allowed, missing trailing numbers read as 0).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/geometry.h"

namespace zvui {

// "#AARRGGBB" or "#RRGGBB" (opaque); one leading '#' is optional. False for other text.
bool ParseColor(const std::wstring& text, Color* out);
// Decimal integer with optional sign; trailing text is ignored. False when no digit.
bool ParseInt(const std::wstring& text, int* out);
// Layout numbers (sizes, paddings, insets, positions) are held to this magnitude, far
// beyond any screen, so that the layout's sums of them cannot overflow an int.
constexpr int kMaxCoordinate = 1 << 24;
int ClampCoordinate(long long value);
Rect ClampCoordinates(const Rect& rect);

// "l,t,r,b": up to four integers separated by single non-digit characters, each held
// to kMaxCoordinate.
Rect ParseRect(const std::wstring& text);
// "cx,cy", held to kMaxCoordinate.
Size ParseSize(const std::wstring& text);
// "true" (any case) is true; anything else false.
bool ParseBool(const std::wstring& text);
// name="value" pairs separated by spaces ('...' quotes too), as <Default value="..."/>
// and attribute lists write them. Reading stops at the first pair that is not complete.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(const std::wstring& list);
// Lower-cases ASCII letters.
std::wstring ToLowerAscii(const std::wstring& text);
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace zvui

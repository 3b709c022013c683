// What a screen reader is told about the windowless controls: which controls it sees,
// and each one's role, name, value, state and default action. The Win32 host serves it
// through the system's accessibility interface.
#pragma once

#include <string>
#include <vector>

#include "toolkit/core/control.h"
#include "toolkit/core/geometry.h"

namespace zvui {

// The default actions' names in the text table (the skin's language file), shown in
// Simplified Chinese when it has none.
constexpr int kAccTextPress = 130;
constexpr int kAccTextCheck = 131;
constexpr int kAccTextUncheck = 132;
constexpr int kAccTextOpen = 133;
constexpr int kAccTextEdit = 134;

class ControlManager;

enum class AccRole { PushButton, CheckButton, Link, StaticText, EditableText, ProgressBar, Graphic, ComboBox };

enum AccStateBits : unsigned {
  kAccFocused = 0x1,
  kAccFocusable = 0x2,
  kAccChecked = 0x4,
  kAccUnavailable = 0x8,
  kAccInvisible = 0x10,
};

struct AccItem {
  Control* control = nullptr;
  AccRole role = AccRole::StaticText;
  std::wstring name;
  std::wstring value;   // an edit's text, a progress bar's percentage
  std::wstring action;  // the default action's name; empty when there is none
  unsigned state = 0;
  Rect rect;            // client coordinates
};

// How the control shows to a screen reader; false for layout-only elements (containers,
// spacers) and for a layout's accrole="none". The role comes from the layout's accrole
// ("pushbutton", "checkbutton", "link", "text", "graphic") or from the class; the name
// from accname or the text shown.
bool DescribeForAccessibility(Control* control, AccItem* item);
// The controls a screen reader sees, in layout order: described ones visible in the tree.
// A control's child id is its place here, from 1.
std::vector<AccItem> AccessibleItems(const ControlManager& manager);
// The child id of a control (0 when the reader does not see it).
int AccessibleChildId(const ControlManager& manager, const Control* control);
// The default action: a button, link or box is clicked, an edit takes the focus. False
// when the control has none or cannot act now (hidden, disabled).
bool DoDefaultAccessibleAction(Control* control);

}  // namespace zvui

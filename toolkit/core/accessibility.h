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

enum class AccRole {
  PushButton,
  CheckButton,
  Link,
  StaticText,
  EditableText,
  ProgressBar,
  Graphic,
  ComboBox,
  ListItem,  // an entry of a combo box's open list
};

enum AccStateBits : unsigned {
  kAccFocused = 0x1,
  kAccFocusable = 0x2,
  kAccChecked = 0x4,
  kAccUnavailable = 0x8,
  kAccInvisible = 0x10,
  kAccCollapsed = 0x20,   // a combo box with its list closed
  kAccExpanded = 0x40,    // a combo box with its list open
  kAccSelectable = 0x80,  // a list item
  kAccSelected = 0x100,   // the list item under the mouse or the keys
};

struct AccItem {
  Control* control = nullptr;
  int listItem = -1;    // an entry of the control's open list: its index; -1: the control
  AccRole role = AccRole::StaticText;
  std::wstring name;
  std::wstring value;   // an edit's text, a progress bar's percentage, a combo box's item
  std::wstring action;  // the default action's name; empty when there is none
  unsigned state = 0;
  Rect rect;            // client coordinates
};

// How the control shows to a screen reader; false for layout-only elements (containers,
// spacers) and for a layout's accrole="none". The role comes from the layout's accrole
// ("pushbutton", "checkbutton", "link", "text", "graphic") or from the class; the name
// from accname or the text shown.
bool DescribeForAccessibility(Control* control, AccItem* item);
// The controls a screen reader sees, in layout order: described ones visible in the tree;
// then, while a combo box's list is open, its entries as list items (last, as the list
// lies over everything, and so that no other child id moves). A control's child id is
// its place here, from 1.
std::vector<AccItem> AccessibleItems(const ControlManager& manager);
// The child id of a control, or of an entry of its open list (0 when the reader does not
// see it).
int AccessibleChildId(const ControlManager& manager, const Control* control, int listItem = -1);
// The child id that has the focus: the focused control's, or the hot entry of its open
// list; 0 when none.
int AccessibleFocusId(const ControlManager& manager);
// The default action: a button, link or box is clicked, an edit takes the focus, a
// combo box opens or closes its list, a list item is chosen. False when the control has
// none or cannot act now (hidden, disabled).
bool DoDefaultAccessibleAction(Control* control);
bool DoDefaultAccessibleAction(const AccItem& item);

}  // namespace zvui

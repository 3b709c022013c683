// The control tree: the base control with the attributes every element of the layout
// dialect shares, input events and notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/canvas.h"
#include "toolkit/core/geometry.h"

namespace zvui {

class ControlManager;
class Control;
class TextTable;

enum class EventType {
  MouseMove,
  MouseEnter,
  MouseLeave,
  ButtonDown,
  ButtonUp,
  DoubleClick,
  KeyDown,
  Char,
  SetFocus,
  KillFocus,
  Timer,  // wParam = timer id
};

// Keys held with a key press (Event::modifiers).
enum KeyModifier : unsigned {
  kModShift = 0x1,
  kModCtrl = 0x2,
  kModAlt = 0x4,
};

struct Event {
  EventType type = EventType::MouseMove;
  Control* sender = nullptr;
  uint32_t timestamp = 0;
  Point pt;
  wchar_t key = 0;
  unsigned modifiers = 0;  // KeyModifier bits of a key press
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// A notification, delivered to the window's notify hook.
// Types the toolkit sends: "click", "selectchanged", "tabselect", "timer" (wParam = id),
// "itemselect", "setfocus", "killfocus", "windowinit"; programs add their own.
struct NotifyMsg {
  std::wstring type;
  Control* sender = nullptr;
  uint32_t timestamp = 0;
  Point pt;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

class NotifyListener {
 public:
  virtual ~NotifyListener() = default;
  virtual void Notify(NotifyMsg& msg) = 0;
};

// Control states used to choose images and colours.
enum ControlState : unsigned {
  kStateHot = 0x1,
  kStatePushed = 0x2,
  kStateFocused = 0x4,
  kStateSelected = 0x8,
  kStateDisabled = 0x10,
  kStateCaptured = 0x20,
};

class Control {
 public:
  Control();
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Class name as the layout writes it ("Control", "Label", "Button", ...).
  virtual std::wstring GetClass() const { return L"Control"; }
  // This object when it implements the named interface (a class name), else null.
  virtual void* GetInterface(const std::wstring& name);

  // Attributes of the layout dialect. Unknown names are ignored.
  virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
  // Applies a list name="value" name2="value2" ...
  void ApplyAttributeList(const std::wstring& list);

  // Tree.
  Control* GetParent() const { return m_Parent; }
  ControlManager* GetManager() const { return m_Manager; }
  virtual void SetManager(ControlManager* manager, Control* parent);
  // Called once for every control after the tree is built and attached.
  virtual void DoInit() {}
  // The deepest visible control at a point (client coordinates), later siblings first;
  // null when the point is outside or the control is hidden.
  virtual Control* FindControlAt(Point pt);
  virtual Control* FindControlByName(const std::wstring& name);
  // Calls fn for this control and every descendant, parents first.
  virtual void ForEach(const std::function<void(Control*)>& fn);

  // Identity and texts.
  const std::wstring& GetName() const { return m_Name; }
  void SetName(const std::wstring& name) { m_Name = name; }
  virtual std::wstring GetText() const { return m_Text; }
  virtual void SetText(const std::wstring& text);
  const std::wstring& GetToolTip() const { return m_ToolTip; }
  void SetToolTip(const std::wstring& text) { m_ToolTip = text; }
  const std::wstring& GetUserData() const { return m_UserData; }
  void SetUserData(const std::wstring& text) { m_UserData = text; }
  uintptr_t GetTag() const { return m_Tag; }
  void SetTag(uintptr_t tag) { m_Tag = tag; }

  // Geometry. The position is absolute in the window's client area.
  const Rect& GetPos() const { return m_Pos; }
  virtual void SetPos(const Rect& rect);
  // Outer margin inside the parent's layout (left, top, right, bottom).
  const Rect& GetPadding() const { return m_Padding; }
  void SetPadding(const Rect& padding);
  int GetFixedWidth() const { return m_FixedSize.cx; }
  void SetFixedWidth(int cx);
  int GetFixedHeight() const { return m_FixedSize.cy; }
  void SetFixedHeight(int cy);
  int GetMinWidth() const { return m_MinSize.cx; }
  void SetMinWidth(int cx);
  int GetMaxWidth() const { return m_MaxSize.cx; }
  void SetMaxWidth(int cx);
  int GetMinHeight() const { return m_MinSize.cy; }
  void SetMinHeight(int cy);
  int GetMaxHeight() const { return m_MaxSize.cy; }
  void SetMaxHeight(int cy);
  // The size the control asks for in a layout; 0 in a dimension means "flexible".
  virtual Size EstimateSize(Size available);

  // Visibility, enabled state, focus.
  bool IsVisible() const { return m_Visible; }
  virtual void SetVisible(bool visible);
  // Visible and every ancestor visible (tab pages hide their other pages this way).
  bool IsVisibleInTree() const;
  bool IsEnabled() const { return m_Enabled; }
  virtual void SetEnabled(bool enabled);
  bool IsFocused() const;
  virtual void SetFocus();
  bool IsMouseEnabled() const { return m_MouseEnabled; }
  void SetMouseEnabled(bool enabled) { m_MouseEnabled = enabled; }
  bool IsKeyboardEnabled() const { return m_KeyboardEnabled; }
  void SetKeyboardEnabled(bool enabled) { m_KeyboardEnabled = enabled; }
  unsigned GetState() const { return m_State; }
  // Place in the keyboard focus order: controls go by ascending index, equal indices in
  // layout order; a negative index keeps the control out of the order ("tabindex").
  int GetTabIndex() const { return m_TabIndex; }
  void SetTabIndex(int index) { m_TabIndex = index; }
  // The name and role a screen reader is given when the layout sets them ("accname",
  // "accrole"); empty means the control's text and its class's role.
  const std::wstring& GetAccName() const { return m_AccName; }
  void SetAccName(const std::wstring& name) { m_AccName = name; }
  const std::wstring& GetAccRole() const { return m_AccRole; }
  // Ids of the text table for the text and the accessible name ("textid", "accnameid";
  // -1 for none). The layout's own text and accname stay as the fallback.
  int GetTextId() const { return m_TextId; }
  void SetTextId(int id) { m_TextId = id; }
  int GetAccNameId() const { return m_AccNameId; }
  void SetAccNameId(int id) { m_AccNameId = id; }
  // Takes the texts of the ids from the table again; an id the table lacks (or holds
  // empty) gives back the layout's text. Does not lay out.
  void ApplyTextTable(const TextTable& table);

  // Appearance.
  Color GetBkColor() const { return m_BkColor; }
  void SetBkColor(Color color);
  const std::wstring& GetBkImage() const { return m_BkImage; }
  // An image attribute, usually an archive path; repaints the control.
  void SetBkImage(const std::wstring& image);
  Color GetBorderColor() const { return m_BorderColor; }
  void SetBorderColor(Color color);
  int GetBorderSize() const { return m_BorderSize; }
  void SetBorderSize(int size);
  Size GetBorderRound() const { return m_BorderRound; }
  void SetBorderRound(Size round);

  // Repaint this control's rectangle.
  void Invalidate();
  // Re-run the layout of this control's parent (or of the tree for the root).
  void NeedParentUpdate();
  void NeedUpdate();

  // Input. The default handles focus and the timer notification.
  virtual void DoEvent(Event& event);
  // Painting: background colour, background image, state images, text, border.
  virtual void DoPaint(Canvas& canvas, const Rect& paintRect);
  virtual void PaintBkColor(Canvas& canvas);
  virtual void PaintBkImage(Canvas& canvas);
  virtual void PaintStatusImage(Canvas& canvas) {}
  virtual void PaintText(Canvas& canvas) {}
  virtual void PaintBorder(Canvas& canvas);
  // The keyboard focus mark, painted last while the control has the focus and the
  // window shows focus marks: a ring inside the control's rectangle.
  virtual void PaintFocusMark(Canvas& canvas);
  // Draws an image attribute inside this control's rectangle; false when the image
  // is missing (nothing is drawn).
  bool DrawImage(Canvas& canvas, const std::wstring& imageAttr);
  // Same for an attribute already parsed (dest relative to the control).
  bool DrawImage(Canvas& canvas, const ImageAttr& attr);

  // Keys this control takes while it has the focus before the window's own key handling
  // (Tab, Escape, Enter), as a system control asks for them; they reach DoEvent as
  // KeyDown with their modifiers. Default: none.
  virtual bool WantsKey(wchar_t key, unsigned modifiers) const { return false; }

  // A part of the control drawn over the rest of the window while it is open (a
  // drop-down list), registered with ControlManager::SetPopup. Its rectangle in client
  // coordinates, its painting (after the whole tree), and closing it without a choice.
  virtual Rect PopupRect() const { return Rect(); }
  virtual void PaintPopup(Canvas& canvas) {}
  virtual void ClosePopup() {}

  // Timers of this control (toolkit timers; see ControlManager).
  bool SetTimer(unsigned id, unsigned periodMs);
  bool KillTimer(unsigned id);

 protected:
  ControlManager* m_Manager = nullptr;
  Control* m_Parent = nullptr;
  std::wstring m_Name;
  std::wstring m_Text;
  std::wstring m_ToolTip;
  std::wstring m_UserData;
  uintptr_t m_Tag = 0;
  Rect m_Pos;
  Rect m_Padding;
  Size m_FixedSize;
  Size m_MinSize;
  Size m_MaxSize{99999, 99999};
  bool m_Visible = true;
  bool m_Enabled = true;
  bool m_MouseEnabled = true;
  bool m_KeyboardEnabled = true;
  unsigned m_State = 0;
  int m_TabIndex = 0;
  std::wstring m_AccName;
  std::wstring m_AccRole;
  int m_TextId = -1;
  int m_AccNameId = -1;
  std::wstring m_LayoutText;
  std::wstring m_LayoutAccName;
  Color m_BkColor = 0;
  std::wstring m_BkImage;
  Color m_BorderColor = 0;
  int m_BorderSize = 0;
  Size m_BorderRound;
};

// ApplyTextTable on every control of the tree (after a language load), then one layout
// pass so that changed texts take their room.
void ApplyTextTableToTree(Control* root, const TextTable& table);

}  // namespace zvui

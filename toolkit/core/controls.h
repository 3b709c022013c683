// The leaf controls of the layout dialect: Label, Button, CheckBox, Edit, Progress and
// Combo (a drop-down list of texts).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/control.h"
#include "toolkit/core/manager.h"

namespace zvui {

class LabelControl : public Control {
 public:
  LabelControl();
  std::wstring GetClass() const override { return L"Label"; }
  void* GetInterface(const std::wstring& name) override;
  // font, align (left|center|right), valign (top|vcenter|bottom), multiline / wordbreak,
  // endellipsis, textcolor, disabledtextcolor, textpadding, autocalcwidth.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetFont() const { return m_Font; }
  void SetFont(int index);
  unsigned GetTextStyle() const { return m_TextStyle; }
  void SetTextStyle(unsigned style);
  Color GetTextColor() const { return m_TextColor; }
  void SetTextColor(Color color);
  Color GetDisabledTextColor() const { return m_DisabledTextColor; }
  void SetDisabledTextColor(Color color);
  const Rect& GetTextPadding() const { return m_TextPadding; }
  void SetTextPadding(const Rect& padding);
  bool IsMultiLine() const { return (m_TextStyle & kTextSingleLine) == 0; }
  void SetMultiLine(bool multiLine);

  Size EstimateSize(Size available) override;
  void PaintText(Canvas& canvas) override;

 protected:
  // The colour used for the text in the current state.
  virtual Color CurrentTextColor() const;
  void DrawTextIn(Canvas& canvas, const std::wstring& text, Color color);

  int m_Font = -1;  // -1: the window's default font
  unsigned m_TextStyle = kTextVCenter | kTextSingleLine | kTextNoPrefix;
  Color m_TextColor = 0;
  Color m_DisabledTextColor = 0;
  Rect m_TextPadding;
  bool m_AutoCalcWidth = false;
};

class ButtonControl : public LabelControl {
 public:
  ButtonControl();
  std::wstring GetClass() const override { return L"Button"; }
  void* GetInterface(const std::wstring& name) override;
  // normalimage, hotimage, pushedimage, disabledimage, focusedimage, foreimage,
  // hotforeimage, hottextcolor, pushedtextcolor, focusedtextcolor, hotbkcolor,
  // pushedbkcolor, disabledbkcolor.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  // A click: sends "click". Check boxes toggle first.
  virtual bool Activate();

  const std::wstring& GetNormalImage() const { return m_NormalImage; }
  void SetNormalImage(const std::wstring& image);
  const std::wstring& GetHotImage() const { return m_HotImage; }
  void SetHotImage(const std::wstring& image);
  const std::wstring& GetPushedImage() const { return m_PushedImage; }
  void SetPushedImage(const std::wstring& image);
  const std::wstring& GetDisabledImage() const { return m_DisabledImage; }
  void SetDisabledImage(const std::wstring& image);
  Color GetHotTextColor() const { return m_HotTextColor; }
  void SetHotTextColor(Color color) { m_HotTextColor = color; }
  Color GetPushedTextColor() const { return m_PushedTextColor; }
  void SetPushedTextColor(Color color) { m_PushedTextColor = color; }

  void DoEvent(Event& event) override;
  void PaintBkColor(Canvas& canvas) override;
  void PaintStatusImage(Canvas& canvas) override;
  // The layout's focusedimage over the control where it has one, else the ring.
  void PaintFocusMark(Canvas& canvas) override;

 protected:
  Color CurrentTextColor() const override;

  std::wstring m_NormalImage, m_HotImage, m_PushedImage, m_DisabledImage, m_FocusedImage;
  std::wstring m_ForeImage, m_HotForeImage;
  Color m_HotTextColor = 0, m_PushedTextColor = 0, m_FocusedTextColor = 0;
  Color m_HotBkColor = 0, m_PushedBkColor = 0, m_DisabledBkColor = 0;
};

// A two-state button ("selected" attribute). Clicking toggles the state, which sends
// "selectchanged", and then sends "click".
class CheckBox : public ButtonControl {
 public:
  std::wstring GetClass() const override { return L"CheckBox"; }
  void* GetInterface(const std::wstring& name) override;
  // selected, group, selectedimage, selectedhotimage, selectedpushedimage,
  // selecteddisabledimage, selectedtextcolor, selectedbkcolor.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  bool IsSelected() const { return m_Selected; }
  // Changes the state; with notify and a real change, sends "selectchanged".
  virtual void Selected(bool selected, bool notify = true);
  // Same as Selected, the name the window code reads best with.
  void SetCheck(bool checked, bool notify = true) { Selected(checked, notify); }
  bool GetCheck() const { return m_Selected; }
  // A group makes check boxes with the same group name exclusive (radio behaviour).
  const std::wstring& GetGroup() const { return m_Group; }

  bool Activate() override;
  void PaintStatusImage(Canvas& canvas) override;

 protected:
  Color CurrentTextColor() const override;

  bool m_Selected = false;
  std::wstring m_Group;
  std::wstring m_SelectedImage, m_SelectedHotImage, m_SelectedPushedImage, m_SelectedDisabledImage;
  Color m_SelectedTextColor = 0;
  Color m_SelectedBkColor = 0;
};

// A single-line text field. The Win32 host backs it with a native child edit window;
// without a host (native tests) the text lives in the control.
class EditControl : public LabelControl {
 public:
  EditControl();
  std::wstring GetClass() const override { return L"Edit"; }
  void* GetInterface(const std::wstring& name) override;
  // maxchar, readonly, password, nativebkcolor.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  std::wstring GetText() const override;
  void SetText(const std::wstring& text) override;
  int GetMaxChar() const { return m_MaxChar; }
  bool IsReadOnly() const { return m_ReadOnly; }
  bool IsPassword() const { return m_Password; }

  void SetManager(ControlManager* manager, Control* parent) override;
  void DoInit() override;
  void SetPos(const Rect& rect) override;
  void SetFocus() override;
  void SetEnabled(bool enabled) override;
  void DoEvent(Event& event) override;
  void PaintText(Canvas& canvas) override;
  // Moves the native field to the control and shows or hides it with the tree.
  void SyncNative();
  NativeTextField* GetNative() const { return m_Native.get(); }

 private:
  std::unique_ptr<NativeTextField> m_Native;
  int m_MaxChar = 255;
  bool m_ReadOnly = false;
  bool m_Password = false;
};

// Where Ctrl+Backspace deletes back to from the caret: over the separators before it
// (space, \ and /), then over the word before those.
size_t PreviousWordStart(const std::wstring& text, size_t caret);

// A horizontal bar: background image = track, foreground image = fill.
class ProgressControl : public LabelControl {
 public:
  ProgressControl();
  std::wstring GetClass() const override { return L"Progress"; }
  void* GetInterface(const std::wstring& name) override;
  // min, max, value, foreimage, isstretchfore, hor.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetMinValue() const { return m_Min; }
  int GetMaxValue() const { return m_Max; }
  void SetRange(int minValue, int maxValue);
  int GetValue() const { return m_Value; }
  // Clamped to [min, max].
  void SetValue(int value);
  const std::wstring& GetForeImage() const { return m_ForeImage; }
  void SetForeImage(const std::wstring& image);
  bool IsStretchForeImage() const { return m_StretchFore; }
  void SetStretchForeImage(bool stretch);

  // The part of the control the fill covers for the current value.
  Rect FillRect() const;
  void PaintStatusImage(Canvas& canvas) override;

 private:
  int m_Min = 0;
  int m_Max = 100;
  int m_Value = 0;
  bool m_Horizontal = true;
  bool m_StretchFore = true;
  std::wstring m_ForeImage;
};

// Where a drop-down list of `count` rows of `rowHeight` pixels (and a border of
// `border` on each side) opens for a face at `face` in a client area of `client`: below
// the face when the whole list fits there, else above it when it fits there, else on
// the side with more room with as many whole rows as that side holds. As wide as the
// face, moved left or right to stay inside the client area. Empty for no rows.
Rect DropDownRect(const Rect& face, int rowHeight, int count, int border, Size client);

// What a key does to a combo box, as a system combo box reads it: Alt+Down, Alt+Up and
// F4 open and close the list; Up, Down, Home and End move the selection while it is
// closed and the hot item while it is open; Enter takes the hot item and Escape closes
// without a change (both only while open). Anything else, and any key with Ctrl, is not
// the combo box's.
enum class ComboKey { None, Toggle, Previous, Next, First, Last, Accept, Cancel };
ComboKey ComboKeyFor(wchar_t key, unsigned modifiers, bool dropped);

// A drop-down list of texts: a face that shows the selected item with a drop arrow, and a
// list drawn over the window's content while open (a popup of the manager), below the
// face or above it where the window has no room below.
//
// Items come from child elements (<ListLabelElement text="..."/>) or AddItem.
// Mouse: a press on the face opens and closes the list and takes the focus; a release
// on an item selects it and closes the list; a press anywhere else closes it without a
// change. Keys: see ComboKeyFor; closing with Alt+Up, Alt+Down or F4 takes the hot item,
// as Enter does; Tab moves on and the lost focus closes the list without a change.
// Each change of the selection sends "itemselect" (wParam = new, lParam = old index).
class ComboControl : public LabelControl {
 public:
  ComboControl();
  std::wstring GetClass() const override { return L"Combo"; }
  void* GetInterface(const std::wstring& name) override;
  // cursel, itemheight, itemfont, itemtextpadding, hotbkcolor, hotbordercolor,
  // disabledbkcolor, arrowcolor, listbkcolor, listbordercolor, itemtextcolor,
  // itemhotbkcolor, itemhottextcolor, itemselectedtextcolor.
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  void AddItem(const std::wstring& text);
  int GetCount() const { return static_cast<int>(m_Items.size()); }
  std::wstring GetItemText(int index) const;
  int GetCurSel() const { return m_CurSel; }
  // With notify and a change, sends "itemselect" (wParam = new, lParam = old index).
  // False for an index out of range.
  bool SelectItem(int index, bool notify = true);

  bool IsDropped() const { return m_Dropped; }
  // Opens the list (the selected item hot) or closes it without a change.
  void ShowDropDown(bool show);
  // The item under the mouse or the keys while the list is open; -1 when none.
  int GetHotItem() const { return m_HotItem; }
  // The height of one row of the list: "itemheight", or the face's height.
  int ItemHeight() const;
  // Where the list lies (also while closed: where it would open), client coordinates.
  Rect DropRect() const;
  // An item's row in the open list; empty while closed or when it is scrolled out.
  Rect ItemRect(int index) const;
  // The item whose row holds the point; -1 when none.
  int ItemAt(Point pt) const;

  bool WantsKey(wchar_t key, unsigned modifiers) const override;
  Rect PopupRect() const override;
  void PaintPopup(Canvas& canvas) override;
  void ClosePopup() override { ShowDropDown(false); }

  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void DoEvent(Event& event) override;
  void PaintBkColor(Canvas& canvas) override;
  void PaintBorder(Canvas& canvas) override;
  void PaintStatusImage(Canvas& canvas) override;
  void PaintText(Canvas& canvas) override;

 private:
  static constexpr int kListBorder = 1;
  // Makes an item hot and scrolls it into the list's rows.
  void SetHotItem(int index);
  // Rows the open list shows at once.
  int VisibleRows() const;
  // Right part of the face that holds the arrow.
  Rect ArrowRect() const;
  bool IsFaceHot() const { return m_Dropped || (m_State & kStateHot) != 0; }

  std::vector<std::wstring> m_Items;
  int m_CurSel = -1;
  int m_PendingSel = -1;  // "cursel" of an item not added yet
  bool m_Dropped = false;
  int m_HotItem = -1;
  int m_TopItem = 0;  // first row shown when the list has more items than room
  int m_ItemHeight = 0;
  int m_ItemFont = -2;  // -2: the face's font
  Rect m_ItemTextPadding;
  bool m_HasItemTextPadding = false;
  Color m_HotBkColor = 0, m_HotBorderColor = 0, m_DisabledBkColor = 0;
  Color m_ArrowColor = 0xFF666666u;
  Color m_ListBkColor = 0xFFFFFFFFu, m_ListBorderColor = 0;
  Color m_ItemTextColor = 0, m_ItemHotBkColor = 0xFFE5F1FBu, m_ItemHotTextColor = 0, m_ItemSelectedTextColor = 0;
};

}  // namespace zvui

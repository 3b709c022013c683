/*
 * Builds the text, button, check box, edit, progress and drop-down controls on top of the base
 * control. Check box extends button, and button, edit, progress and combo extend the label, so
 * attributes, interface names and events that a class does not handle go on to its base. Input
 * arrives in DoEvent and changes the state bits or the value. Invalidate then asks for a repaint,
 * and the paint methods choose colours and images from that state. Results leave through the
 * manager as notifications such as "click" or "itemselect". The manager pointer can be null, so
 * code that measures text, notifies or opens a list tests it first.
 */
#include "toolkit/core/controls.h"

#include <algorithm>

#include "toolkit/core/attributes.h"
#include "toolkit/core/manager.h"

namespace zvui {

// ---------------------------------------------------------------- Label

LabelControl::LabelControl() = default;

// The result is a void pointer made from the class named, so the caller must cast it back to
// exactly that class. A derived control also answers to its base names: a check box returns itself
// for "CheckBox", "Button" and "Label".
void* LabelControl::GetInterface(const std::wstring& name) {
  if (name == L"Label") return this;
  return Control::GetInterface(name);
}

// Matching uses the lower-cased name, but an unmatched name goes to the base as it was written. A
// number or colour that does not parse leaves the old value in place.
void LabelControl::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  const std::wstring name = ToLowerAscii(rawName);
  int v = 0;
  Color c = 0;
  if (name == L"font") {
    if (ParseInt(value, &v)) SetFont(v);
  } else if (name == L"align") {
    const std::wstring a = ToLowerAscii(value);
    // Both bits are cleared first, so a value with neither word falls back to left alignment. If
    // both words occur, "center" wins.
    m_TextStyle &= ~(kTextCenter | kTextRight);
    if (a.find(L"center") != std::wstring::npos) m_TextStyle |= kTextCenter;
    else if (a.find(L"right") != std::wstring::npos) m_TextStyle |= kTextRight;
    Invalidate();
  } else if (name == L"valign") {
    const std::wstring a = ToLowerAscii(value);
    // Works like "align": with neither word found, both bits stay clear and the text sits at the
    // top.
    m_TextStyle &= ~(kTextVCenter | kTextBottom);
    if (a.find(L"center") != std::wstring::npos) m_TextStyle |= kTextVCenter;
    else if (a.find(L"bottom") != std::wstring::npos) m_TextStyle |= kTextBottom;
    Invalidate();
  } else if (name == L"multiline" || name == L"wordbreak") {
    SetMultiLine(ParseBool(value));
  } else if (name == L"endellipsis") {
    if (ParseBool(value)) m_TextStyle |= kTextEndEllipsis;
    else m_TextStyle &= ~kTextEndEllipsis;
  } else if (name == L"textcolor") {
    if (ParseColor(value, &c)) SetTextColor(c);
  } else if (name == L"disabledtextcolor") {
    if (ParseColor(value, &c)) SetDisabledTextColor(c);
  } else if (name == L"textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (name == L"autocalcwidth") {
    // This changes the width the control asks for, so the parent must lay out again; a repaint
    // alone would keep the old width.
    m_AutoCalcWidth = ParseBool(value);
    NeedParentUpdate();
  } else {
    Control::SetAttribute(rawName, value);
  }
}

// Like the other text setters below, this repaints but starts no layout, so a width measured from
// the text is taken up at the next layout pass.
void LabelControl::SetFont(int index) {
  m_Font = index;
  Invalidate();
}
void LabelControl::SetTextStyle(unsigned style) {
  m_TextStyle = style;
  Invalidate();
}
void LabelControl::SetTextColor(Color color) {
  m_TextColor = color;
  Invalidate();
}
void LabelControl::SetDisabledTextColor(Color color) {
  m_DisabledTextColor = color;
  Invalidate();
}
void LabelControl::SetTextPadding(const Rect& padding) {
  m_TextPadding = padding;
  Invalidate();
}
void LabelControl::SetMultiLine(bool multiLine) {
  // Single line and word break exclude each other, so setting one always clears the other.
  if (multiLine) m_TextStyle = (m_TextStyle & ~kTextSingleLine) | kTextWordBreak;
  else m_TextStyle = (m_TextStyle & ~kTextWordBreak) | kTextSingleLine;
  Invalidate();
}

// The text is measured only when the base leaves the width flexible (0), so a fixed width wins
// over "autocalcwidth". Text 40 wide with a left and right padding of 5 asks for 50.
Size LabelControl::EstimateSize(Size available) {
  Size sz = Control::EstimateSize(available);
  if (m_AutoCalcWidth && m_Manager && sz.cx == 0) {
    Size text = m_Manager->MeasureText(GetText(), m_Font, m_TextStyle);
    sz.cx = text.cx + m_TextPadding.left + m_TextPadding.right;
  }
  return sz;
}

// A colour of 0 means "not set": a disabled label without its own colour uses the normal one, and
// without that opaque black.
Color LabelControl::CurrentTextColor() const {
  if (!m_Enabled && m_DisabledTextColor) return m_DisabledTextColor;
  return m_TextColor ? m_TextColor : 0xFF000000u;
}

// Takes text and colour as arguments so that a derived control can draw something other than its
// stored text, as the edit does for passwords. Fonts belong to the manager, so nothing is drawn
// without one.
void LabelControl::DrawTextIn(Canvas& canvas, const std::wstring& text, Color color) {
  if (text.empty() || !m_Manager) return;
  canvas.DrawText(text, m_Pos.Deflate(m_TextPadding), color, m_Manager->GetFont(m_Font), m_TextStyle);
}

void LabelControl::PaintText(Canvas& canvas) { DrawTextIn(canvas, GetText(), CurrentTextColor()); }

// ---------------------------------------------------------------- Button

ButtonControl::ButtonControl() { m_TextStyle = kTextSingleLine | kTextVCenter | kTextCenter | kTextNoPrefix; }

void* ButtonControl::GetInterface(const std::wstring& name) {
  if (name == L"Button") return this;
  return LabelControl::GetInterface(name);
}

// The four state images go through setters that repaint. The other values are only stored and show
// at the next paint.
void ButtonControl::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  const std::wstring name = ToLowerAscii(rawName);
  Color c = 0;
  if (name == L"normalimage") SetNormalImage(value);
  else if (name == L"hotimage") SetHotImage(value);
  else if (name == L"pushedimage") SetPushedImage(value);
  else if (name == L"disabledimage") SetDisabledImage(value);
  else if (name == L"focusedimage") m_FocusedImage = value;
  else if (name == L"foreimage") m_ForeImage = value;
  else if (name == L"hotforeimage") m_HotForeImage = value;
  else if (name == L"hottextcolor") { if (ParseColor(value, &c)) m_HotTextColor = c; }
  else if (name == L"pushedtextcolor") { if (ParseColor(value, &c)) m_PushedTextColor = c; }
  else if (name == L"focusedtextcolor") { if (ParseColor(value, &c)) m_FocusedTextColor = c; }
  else if (name == L"hotbkcolor") { if (ParseColor(value, &c)) m_HotBkColor = c; }
  else if (name == L"pushedbkcolor") { if (ParseColor(value, &c)) m_PushedBkColor = c; }
  else if (name == L"disabledbkcolor") { if (ParseColor(value, &c)) m_DisabledBkColor = c; }
  else LabelControl::SetAttribute(rawName, value);
}

void ButtonControl::SetNormalImage(const std::wstring& image) { m_NormalImage = image; Invalidate(); }
void ButtonControl::SetHotImage(const std::wstring& image) { m_HotImage = image; Invalidate(); }
void ButtonControl::SetPushedImage(const std::wstring& image) { m_PushedImage = image; Invalidate(); }
void ButtonControl::SetDisabledImage(const std::wstring& image) { m_DisabledImage = image; Invalidate(); }

// Sends the click, or returns false when the button is disabled, hidden or has no manager.
// CheckBox::Activate ends here too, after it has changed the selection.
bool ButtonControl::Activate() {
  if (!m_Enabled || !m_Visible || !m_Manager) return false;
  m_Manager->SendNotify(this, L"click");
  return true;
}

// Captured lasts from a press inside the button to the release, while pushed follows the pointer
// in between. Press, drag out and release gives no click; dragging back in before the release
// gives one.
void ButtonControl::DoEvent(Event& event) {
  switch (event.type) {
    case EventType::MouseEnter:
      if (m_Enabled) {
        m_State |= kStateHot;
        Invalidate();
      }
      return;
    case EventType::MouseLeave:
      m_State &= ~kStateHot;
      Invalidate();
      return;
    // The second press of a quick pair arrives as a double click and must count as a press, or
    // fast clicking would lose every other click.
    case EventType::ButtonDown:
    case EventType::DoubleClick:
      if (m_Enabled && m_Pos.Contains(event.pt)) {
        m_State |= kStatePushed | kStateCaptured;
        Invalidate();
      }
      return;
    case EventType::MouseMove:
      if (m_State & kStateCaptured) {
        const bool inside = m_Pos.Contains(event.pt);
        const unsigned before = m_State;
        if (inside) m_State |= kStatePushed;
        else m_State &= ~kStatePushed;
        // Mouse moves come in large numbers, so only a move across the edge repaints.
        if (before != m_State) Invalidate();
      }
      return;
    case EventType::ButtonUp:
      if (m_State & kStateCaptured) {
        // The click is decided before the bits it depends on are cleared, and it is sent last, so
        // a listener finds the button already released. A button disabled between press and
        // release is refused by Activate.
        const bool click = (m_State & kStatePushed) && m_Pos.Contains(event.pt);
        m_State &= ~(kStatePushed | kStateCaptured);
        Invalidate();
        if (click) Activate();
      }
      return;
    default:
      LabelControl::DoEvent(event);
  }
}

// Pushed comes before hot and hot before focused, and a state whose colour is 0 passes to the
// next. A disabled button skips all three and uses the label's rule.
Color ButtonControl::CurrentTextColor() const {
  if (m_Enabled) {
    if ((m_State & kStatePushed) && m_PushedTextColor) return m_PushedTextColor;
    if ((m_State & kStateHot) && m_HotTextColor) return m_HotTextColor;
    if ((m_State & kStateFocused) && m_FocusedTextColor) return m_FocusedTextColor;
  }
  return LabelControl::CurrentTextColor();
}

void ButtonControl::PaintBkColor(Canvas& canvas) {
  Color c = m_BkColor;
  if (!m_Enabled && m_DisabledBkColor) c = m_DisabledBkColor;
  else if ((m_State & kStatePushed) && m_PushedBkColor) c = m_PushedBkColor;
  else if ((m_State & kStateHot) && m_HotBkColor) c = m_HotBkColor;
  // The top byte is the alpha: a fully transparent colour fills nothing and leaves what lies
  // behind visible.
  if ((c >> 24) != 0) canvas.FillRect(m_Pos, c, m_BorderRound.cx, m_BorderRound.cy);
}

// Picks the closest image the layout gave: pushed falls back to hot and then to normal, while hot
// and disabled fall back to normal.
void ButtonControl::PaintStatusImage(Canvas& canvas) {
  const std::wstring* image = &m_NormalImage;
  if (!m_Enabled) {
    if (!m_DisabledImage.empty()) image = &m_DisabledImage;
  } else if (m_State & kStatePushed) {
    if (!m_PushedImage.empty()) image = &m_PushedImage;
    else if (!m_HotImage.empty()) image = &m_HotImage;
  } else if (m_State & kStateHot) {
    if (!m_HotImage.empty()) image = &m_HotImage;
  }
  // A state image that cannot be drawn is replaced by the normal one. The pointer comparison
  // avoids a second try when the normal image itself has failed.
  if (!image->empty() && !DrawImage(canvas, *image) && image != &m_NormalImage && !m_NormalImage.empty())
    DrawImage(canvas, m_NormalImage);
  // The fore image lies over the state image, so it must be drawn after it. The hot one replaces
  // the plain one instead of adding to it.
  if ((m_State & kStateHot) && !m_HotForeImage.empty()) DrawImage(canvas, m_HotForeImage);
  else if (!m_ForeImage.empty()) DrawImage(canvas, m_ForeImage);
}

// A focus image takes the place of the standard ring. The ring is still drawn when the image is
// missing, so the focus stays visible.
void ButtonControl::PaintFocusMark(Canvas& canvas) {
  if (m_FocusedImage.empty() || !DrawImage(canvas, m_FocusedImage)) LabelControl::PaintFocusMark(canvas);
}

// ---------------------------------------------------------------- CheckBox

void* CheckBox::GetInterface(const std::wstring& name) {
  if (name == L"CheckBox") return this;
  return ButtonControl::GetInterface(name);
}

// "selected" from the layout sets the state without a notification, so listeners do not take it
// for a user's choice.
void CheckBox::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  const std::wstring name = ToLowerAscii(rawName);
  Color c = 0;
  if (name == L"selected") Selected(ParseBool(value), false);
  else if (name == L"group") m_Group = value;
  else if (name == L"selectedimage") m_SelectedImage = value;
  else if (name == L"selectedhotimage") m_SelectedHotImage = value;
  else if (name == L"selectedpushedimage") m_SelectedPushedImage = value;
  else if (name == L"selecteddisabledimage") m_SelectedDisabledImage = value;
  else if (name == L"selectedtextcolor") { if (ParseColor(value, &c)) m_SelectedTextColor = c; }
  else if (name == L"selectedbkcolor") { if (ParseColor(value, &c)) m_SelectedBkColor = c; }
  else ButtonControl::SetAttribute(rawName, value);
}

// Sets the state, clears the rest of the group and then notifies. With A selected, a click on B
// sends "selectchanged" 0 from A, then 1 from B, then B's "click". B's own flag is already set
// when A reports.
void CheckBox::Selected(bool selected, bool notify) {
  // Setting the same value again sends nothing and repaints nothing.
  if (m_Selected == selected) return;
  m_Selected = selected;
  if (selected) m_State |= kStateSelected;
  else m_State &= ~kStateSelected;
  // Check boxes of one group exclude each other.
  if (selected && !m_Group.empty() && m_Manager && m_Manager->GetRoot()) {
    // The search starts at the root, so a group spans the whole window and not just siblings. The
    // nested calls pass false and therefore never start a search of their own. Without a manager
    // only this box changes.
    m_Manager->GetRoot()->ForEach([this, notify](Control* c) {
      auto* other = static_cast<CheckBox*>(c->GetInterface(L"CheckBox"));
      if (other && other != this && other->m_Group == m_Group) other->Selected(false, notify);
    });
  }
  Invalidate();
  if (notify && m_Manager) m_Manager->SendNotify(this, L"selectchanged", selected ? 1 : 0);
}

bool CheckBox::Activate() {
  // This test must come before the toggle, or a disabled box would change. The manager is not
  // tested here: without one the selection still changes, and the call returns false.
  if (!m_Enabled || !m_Visible) return false;
  // A grouped box behaves like a radio button: clicking the selected one keeps it.
  if (m_Group.empty() || !m_Selected) Selected(!m_Selected, true);
  return ButtonControl::Activate();
}

// The selected colour ranks above the pushed, hot and focused ones, which apply only when it is 0.
Color CheckBox::CurrentTextColor() const {
  if (m_Enabled && m_Selected && m_SelectedTextColor) return m_SelectedTextColor;
  return ButtonControl::CurrentTextColor();
}

// The selected look depends on "selectedimage". Without it the button's images are used and the
// selected background is not painted; with it the button's images and fore images are left out.
void CheckBox::PaintStatusImage(Canvas& canvas) {
  if (!m_Selected || m_SelectedImage.empty()) {
    ButtonControl::PaintStatusImage(canvas);
    return;
  }
  // State images are painted after the background, so this fill covers the normal background
  // colour and image.
  if ((m_SelectedBkColor >> 24) != 0) canvas.FillRect(m_Pos, m_SelectedBkColor, m_BorderRound.cx, m_BorderRound.cy);
  const std::wstring* image = &m_SelectedImage;
  if (!m_Enabled) {
    if (!m_SelectedDisabledImage.empty()) image = &m_SelectedDisabledImage;
  } else if ((m_State & kStatePushed) && !m_SelectedPushedImage.empty()) {
    image = &m_SelectedPushedImage;
  } else if ((m_State & kStateHot) && !m_SelectedHotImage.empty()) {
    image = &m_SelectedHotImage;
  }
  // As in the button, a state image that cannot be drawn gives way to the plain selected one.
  if (!DrawImage(canvas, *image) && image != &m_SelectedImage) DrawImage(canvas, m_SelectedImage);
}

// ---------------------------------------------------------------- Edit

EditControl::EditControl() { m_TextStyle = kTextSingleLine | kTextVCenter | kTextLeft | kTextNoPrefix; }

void* EditControl::GetInterface(const std::wstring& name) {
  if (name == L"Edit") return this;
  return LabelControl::GetInterface(name);
}

// These three values are only stored here; no call to the native field follows. A "maxchar" of
// zero or less is ignored, so the limit stays positive once set.
void EditControl::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  const std::wstring name = ToLowerAscii(rawName);
  int v = 0;
  if (name == L"maxchar") {
    if (ParseInt(value, &v) && v > 0) m_MaxChar = v;
  } else if (name == L"readonly") {
    m_ReadOnly = ParseBool(value);
  } else if (name == L"password") {
    m_Password = ParseBool(value);
  } else {
    LabelControl::SetAttribute(rawName, value);
  }
}

// While a native field exists it holds the current text, including what the user typed, and m_Text
// may be older. Read the text through this method and not from m_Text.
std::wstring EditControl::GetText() const { return m_Native ? m_Native->GetText() : m_Text; }

// The text is kept in m_Text as well, because DoInit fills a newly created field from it.
void EditControl::SetText(const std::wstring& text) {
  m_Text = text;
  if (m_Native) m_Native->SetText(text);
  Invalidate();
}

void EditControl::SetManager(ControlManager* manager, Control* parent) {
  // The field was made by the old manager's host, so it is dropped when the manager changes, and
  // DoInit can create a new one. The comparison needs the old m_Manager and must come before the
  // base call.
  if (manager != m_Manager) m_Native.reset();
  LabelControl::SetManager(manager, parent);
}

// Creates the field once: a repeated call finds it and only brings it up to date. Without a host,
// or when the host returns null, the control stores and paints the text itself.
void EditControl::DoInit() {
  if (m_Manager && m_Manager->GetHost() && !m_Native) {
    m_Native = m_Manager->GetHost()->CreateTextField(*this);
    if (m_Native) m_Native->SetText(m_Text);
  }
  SyncNative();
}

// The native field does not move with the control, so each new position has to be passed on.
void EditControl::SetPos(const Rect& rect) {
  LabelControl::SetPos(rect);
  SyncNative();
}

// The toolkit's focus is set first, then the native field takes the system's, so both point at the
// same control.
void EditControl::SetFocus() {
  LabelControl::SetFocus();
  if (m_Native) m_Native->Focus();
}

void EditControl::SetEnabled(bool enabled) {
  LabelControl::SetEnabled(enabled);
  SyncNative();
}

void EditControl::DoEvent(Event& event) {
  // A press gives the focus and ends here. A disabled edit leaves the event to the label.
  if (event.type == EventType::ButtonDown && m_Enabled) {
    SetFocus();
    return;
  }
  // A character is used up here even when it changes nothing, for example in a full field or as a
  // backspace in an empty one. Control characters lie below the space and are not inserted.
  if (event.type == EventType::Char && m_Enabled && !m_ReadOnly && !m_Native) {
    // Without a native field (tests), typing edits the stored text.
    if (event.key == L'\b') {
      if (!m_Text.empty()) m_Text.pop_back();
    } else if (event.key >= L' ' && static_cast<int>(m_Text.size()) < m_MaxChar) {
      m_Text.push_back(event.key);
    }
    Invalidate();
    return;
  }
  LabelControl::DoEvent(event);
}

void EditControl::PaintText(Canvas& canvas) {
  if (m_Native) return;  // the native field draws its own text
  std::wstring text = GetText();
  // The mask keeps the length: "abc" is drawn as "***". Only the local copy changes, never the
  // stored text.
  if (m_Password) text.assign(text.size(), L'*');
  DrawTextIn(canvas, text, CurrentTextColor());
}

// Brings the native field in line with position, visibility and enabled state. It counts as
// visible only if the ancestors are too and the rectangle is not empty, so a field on a hidden tab
// page stays hidden.
void EditControl::SyncNative() {
  if (m_Native) m_Native->Update(m_Pos.Deflate(m_TextPadding), IsVisibleInTree() && !m_Pos.IsEmpty(), m_Enabled);
}

// Returns where a delete or jump by one word to the left ends. Separators before the caret are
// skipped first, then the word itself: in "foo bar  " with the caret at 9 it passes two spaces to
// 7 and stops at 4. A caret past the end counts as the end, and 0 stays 0.
size_t PreviousWordStart(const std::wstring& text, size_t caret) {
  if (caret > text.size()) caret = text.size();
  const auto separator = [](wchar_t c) { return c == L' ' || c == L'\\' || c == L'/' || c == L'\t'; };
  while (caret > 0 && separator(text[caret - 1])) --caret;
  while (caret > 0 && !separator(text[caret - 1])) --caret;
  return caret;
}

// ---------------------------------------------------------------- Progress

ProgressControl::ProgressControl() { m_TextStyle = kTextSingleLine | kTextVCenter | kTextCenter | kTextNoPrefix; }

void* ProgressControl::GetInterface(const std::wstring& name) {
  if (name == L"Progress") return this;
  return LabelControl::GetInterface(name);
}

// "min" and "max" arrive one at a time, and each is combined with the other bound as it stands.
void ProgressControl::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  const std::wstring name = ToLowerAscii(rawName);
  int v = 0;
  if (name == L"min") {
    if (ParseInt(value, &v)) SetRange(v, m_Max);
  } else if (name == L"max") {
    if (ParseInt(value, &v)) SetRange(m_Min, v);
  } else if (name == L"value") {
    if (ParseInt(value, &v)) SetValue(v);
  } else if (name == L"foreimage") {
    SetForeImage(value);
  } else if (name == L"isstretchfore") {
    SetStretchForeImage(ParseBool(value));
  } else if (name == L"hor") {
    m_Horizontal = ParseBool(value);
    Invalidate();
  } else {
    LabelControl::SetAttribute(rawName, value);
  }
}

// Keeps the minimum at or below the maximum by raising the maximum. From 0..100, a minimum of 200
// gives 200..200, and a later maximum of 300 gives 200..300.
void ProgressControl::SetRange(int minValue, int maxValue) {
  if (maxValue < minValue) maxValue = minValue;
  m_Min = minValue;
  m_Max = maxValue;
  // Brings the value into the new range. The repaint after it is still needed: the value may stay
  // the same while its share of the range changes.
  SetValue(m_Value);
  Invalidate();
}

void ProgressControl::SetValue(int value) {
  if (value < m_Min) value = m_Min;
  if (value > m_Max) value = m_Max;
  // An unchanged value, tested after clamping, causes no repaint and no accessibility event.
  // Repeated updates at the maximum are therefore silent.
  if (value == m_Value) return;
  m_Value = value;
  Invalidate();
  if (m_Manager) m_Manager->NotifyAccessibility(AccEvent::ValueChange, this);
}

void ProgressControl::SetForeImage(const std::wstring& image) {
  m_ForeImage = image;
  Invalidate();
}

void ProgressControl::SetStretchForeImage(bool stretch) {
  m_StretchFore = stretch;
  Invalidate();
}

// The filled part of the control, growing from the left or, when vertical, from the bottom. With a
// range of 10 to 60 and a value of 35, 25 of 50 steps are done, so a 200 pixel bar fills 100. The
// 64-bit step count keeps the product with the width from overflowing.
Rect ProgressControl::FillRect() const {
  const int range = m_Max - m_Min;
  const long long done = range > 0 ? m_Value - m_Min : 0;
  Rect r = m_Pos;
  // An empty range would divide by zero below, so it yields a bar of no width.
  if (range <= 0) return Rect(r.left, r.top, r.left, r.bottom);
  if (m_Horizontal) r.right = r.left + static_cast<int>(r.Width() * done / range);
  else r.top = r.bottom - static_cast<int>(r.Height() * done / range);
  return r;
}

void ProgressControl::PaintStatusImage(Canvas& canvas) {
  if (m_ForeImage.empty()) return;
  const Rect fill = FillRect();
  if (fill.IsEmpty()) return;
  ImageAttr attr;
  if (!ParseImageAttr(m_ForeImage, &attr)) return;
  const Image* image = m_Manager ? m_Manager->Images().Get(attr.file, attr.hasMask, attr.mask) : nullptr;
  if (!image) return;
  // The fill is in window coordinates, while an image destination is relative to the control.
  const Rect rel = fill.Offset(-m_Pos.left, -m_Pos.top);
  if (!m_StretchFore) {
    // The fill reveals the matching part of the image instead of squeezing all of it.
    Rect src = attr.hasSource ? attr.source : Rect(0, 0, image->width, image->height);
    const int w = m_Pos.Width(), h = m_Pos.Height();
    // The source is cut in the same proportion as the fill and rounded up, so a small fill still
    // shows at least one column. An image 100 wide on a bar 300 wide, filled to 50, gives (5000 +
    // 299) / 300 = 17 columns.
    if (m_Horizontal && w > 0) src.right = src.left + (src.Width() * rel.right + w - 1) / w;
    // The vertical bar fills from the bottom, so the lower part of the source is kept. h - rel.top
    // is the filled height.
    if (!m_Horizontal && h > 0) src.top = src.bottom - (src.Height() * (h - rel.top) + h - 1) / h;
    attr.source = src;
    attr.hasSource = true;
  }
  // The fill replaces a destination given in the attribute. When stretching, the whole source is
  // squeezed into it.
  attr.dest = rel;
  attr.hasDest = true;
  DrawImage(canvas, attr);
}

// ---------------------------------------------------------------- Combo

Rect DropDownRect(const Rect& face, int rowHeight, int count, int border, Size client) {
  // Places the list below the face if it fits there, otherwise above if it fits or has more room,
  // and otherwise below with fewer rows. An empty rectangle means that no list can be shown.
  if (count <= 0 || rowHeight <= 0) return Rect();
  const int whole = count * rowHeight + 2 * border;
  const int below = client.cy - face.bottom, above = face.top;
  int top = face.bottom, height = whole;
  if (whole > below) {
    // A list cut short keeps only whole rows. With a client height of 600, a face from 500 to 530,
    // 40 rows of 20 and a border of 1, 802 is needed; above offers 500, so (498 / 20) * 20 + 2 =
    // 482 is used and the top is 18.
    if (whole <= above || above > below) {
      height = whole <= above ? whole : (above - 2 * border) / rowHeight * rowHeight + 2 * border;
      top = face.top - height;
    } else {
      height = (below - 2 * border) / rowHeight * rowHeight + 2 * border;
    }
  }
  // Not even one row fits, so there is nothing but border.
  if (height <= 2 * border) return Rect();
  int left = face.left;
  // The list moves left to stay inside the client area. The test for a negative left comes last,
  // so a face wider than the window starts at 0.
  if (left + face.Width() > client.cx) left = client.cx - face.Width();
  if (left < 0) left = 0;
  return Rect(left, top, left + face.Width(), top + height);
}

// WantsKey and DoEvent both ask this function, so a key claimed from the window is also acted on.
// Enter and Escape are claimed only while the list is open; otherwise they stay with the window.
// Alt+F4 is left alone, as are all Ctrl combinations.
ComboKey ComboKeyFor(wchar_t key, unsigned modifiers, bool dropped) {
  if (modifiers & kModCtrl) return ComboKey::None;
  const bool alt = (modifiers & kModAlt) != 0;
  if ((alt && (key == kKeyUp || key == kKeyDown)) || (!alt && key == kKeyF4)) return ComboKey::Toggle;
  if (alt) return ComboKey::None;
  switch (key) {
    case kKeyUp: return ComboKey::Previous;
    case kKeyDown: return ComboKey::Next;
    case kKeyHome: return ComboKey::First;
    case kKeyEnd: return ComboKey::Last;
    case kKeyReturn: return dropped ? ComboKey::Accept : ComboKey::None;
    case kKeyEscape: return dropped ? ComboKey::Cancel : ComboKey::None;
    default: return ComboKey::None;
  }
}

ComboControl::ComboControl() {
  m_TextStyle = kTextSingleLine | kTextVCenter | kTextLeft | kTextNoPrefix | kTextEndEllipsis;
}

void* ComboControl::GetInterface(const std::wstring& name) {
  if (name == L"Combo") return this;
  return LabelControl::GetInterface(name);
}

void ComboControl::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  const std::wstring name = ToLowerAscii(rawName);
  int v = 0;
  Color c = 0;
  // The colour names differ only in their target, so the chain picks a pointer and the parsing
  // happens once below. A bad value keeps the old colour.
  Color* colour = nullptr;
  if (name == L"hotbkcolor") colour = &m_HotBkColor;
  else if (name == L"hotbordercolor") colour = &m_HotBorderColor;
  else if (name == L"disabledbkcolor") colour = &m_DisabledBkColor;
  else if (name == L"arrowcolor") colour = &m_ArrowColor;
  else if (name == L"listbkcolor") colour = &m_ListBkColor;
  else if (name == L"listbordercolor") colour = &m_ListBorderColor;
  else if (name == L"itemtextcolor") colour = &m_ItemTextColor;
  else if (name == L"itemhotbkcolor") colour = &m_ItemHotBkColor;
  else if (name == L"itemhottextcolor") colour = &m_ItemHotTextColor;
  else if (name == L"itemselectedtextcolor") colour = &m_ItemSelectedTextColor;
  if (colour) {
    if (ParseColor(value, &c)) *colour = c;
    Invalidate();
  } else if (name == L"cursel") {
    // An index that has no item yet is remembered, and AddItem selects it when the item arrives.
    if (ParseInt(value, &v) && !SelectItem(v, false)) m_PendingSel = v;
  } else if (name == L"itemheight") {
    if (ParseInt(value, &v) && v >= 0) m_ItemHeight = ClampCoordinate(v);
  } else if (name == L"itemfont") {
    if (ParseInt(value, &v)) m_ItemFont = v;
  } else if (name == L"itemtextpadding") {
    // The flag separates a padding set to all zeros from one that was never set; in the latter
    // case PaintPopup uses the face's padding.
    m_ItemTextPadding = ParseRect(value);
    m_HasItemTextPadding = true;
  } else {
    LabelControl::SetAttribute(rawName, value);
  }
}

void ComboControl::AddItem(const std::wstring& text) {
  // With "cursel" 2, the third item brings the count to 3 and matches, so it is selected without a
  // notification. Once something is selected, the remembered index has no further effect.
  m_Items.push_back(text);
  // The layout gives "cursel" before its items.
  if (m_CurSel < 0 && m_PendingSel == GetCount() - 1) SelectItem(m_PendingSel, false);
}

std::wstring ComboControl::GetItemText(int index) const {
  return index >= 0 && index < GetCount() ? m_Items[index] : std::wstring();
}

// Returns whether the index is valid, so choosing the current item again gives true but sends
// nothing. All state is updated before the notification, which carries the new index in wParam and
// the old one, negative if there was none, in lParam.
bool ComboControl::SelectItem(int index, bool notify) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == m_CurSel) return true;
  const int old = m_CurSel;
  m_CurSel = index;
  // The face shows the item; a screen reader hears it as the value, not as a new name.
  m_Text = m_Items[index];
  Invalidate();
  if (m_Manager) m_Manager->NotifyAccessibility(AccEvent::ValueChange, this);
  if (notify && m_Manager) m_Manager->SendNotify(this, L"itemselect", static_cast<uintptr_t>(index), old);
  return true;
}

// Opening is refused when disabled, hidden, empty or without a manager, but closing is always
// possible. Closing here chooses nothing; the callers select the item themselves.
void ComboControl::ShowDropDown(bool show) {
  if (show && (!m_Enabled || !IsVisibleInTree() || GetCount() == 0 || !m_Manager)) return;
  if (show == m_Dropped) return;
  if (show) {
    // Resetting both first makes SetHotItem accept the index even if it was hot before, and scroll
    // from the top until the selected item is in view.
    m_TopItem = 0;
    m_HotItem = -1;
    SetHotItem(m_CurSel >= 0 ? m_CurSel : 0);  // still closed: no repaint, no event
  }
  // This must change before SetPopup, because PopupRect and PaintPopup answer from it. A nested
  // call with the same value also stops at the equality test above.
  m_Dropped = show;
  Invalidate();
  if (show) {
    m_Manager->SetPopup(this);
  } else {
    m_HotItem = -1;
    // Another control may have registered its own popup by now, and that one must not be removed.
    if (m_Manager && m_Manager->GetPopup() == this) m_Manager->SetPopup(nullptr);
  }
  if (!m_Manager) return;
  m_Manager->NotifyAccessibility(AccEvent::StateChange, this);
  m_Manager->NotifyAccessibility(AccEvent::Reorder, this);
  // The reader follows the hot item while the list is open and the face after it.
  if (IsFocused()) m_Manager->NotifyAccessibility(AccEvent::Focus, this);
}

// An item height of 0 means that rows are as tall as the face.
int ComboControl::ItemHeight() const { return m_ItemHeight > 0 ? m_ItemHeight : m_Pos.Height(); }

Rect ComboControl::DropRect() const {
  // Without a manager there is no client size, so one with 10000 pixels below the face stands in
  // and the list opens downwards.
  const Size client = m_Manager ? m_Manager->GetClientSize() : Size{m_Pos.right, m_Pos.bottom + 10000};
  return DropDownRect(m_Pos, ItemHeight(), GetCount(), kListBorder, client);
}

Rect ComboControl::PopupRect() const { return m_Dropped ? DropRect() : Rect(); }

// Undoes the height calculation of DropDownRect: a list 482 high with borders of 1 and rows of 20
// shows 24. It also works while the list is closed, which ShowDropDown relies on to scroll before
// opening.
int ComboControl::VisibleRows() const {
  const int h = ItemHeight();
  return h > 0 ? (DropRect().Height() - 2 * kListBorder) / h : 0;
}

// Takes an item index, not a row number, and is empty for items scrolled out of view or while the
// list is closed. With item 3 at the top and rows of 20, item 5 starts 40 below the inner edge.
Rect ComboControl::ItemRect(int index) const {
  if (!m_Dropped || index < m_TopItem || index >= GetCount() || index >= m_TopItem + VisibleRows()) return Rect();
  const Rect list = DropRect();
  const int top = list.top + kListBorder + (index - m_TopItem) * ItemHeight();
  return Rect(list.left + kListBorder, top, list.right - kListBorder, top + ItemHeight());
}

// Returns an item index, or -1 for the border, the face and points outside. DoEvent uses -1 to
// tell a press elsewhere from one on a row.
int ComboControl::ItemAt(Point pt) const {
  const int last = std::min(GetCount(), m_TopItem + VisibleRows());
  for (int i = m_TopItem; i < last; ++i) {
    if (ItemRect(i).Contains(pt)) return i;
  }
  return -1;
}

// Scrolls just far enough to show the item: with 5 rows and item 0 at the top, item 7 moves the
// top to 3. Indices out of range are ignored, and the selection does not change.
void ComboControl::SetHotItem(int index) {
  if (index < 0 || index >= GetCount() || index == m_HotItem) return;
  m_HotItem = index;
  const int rows = VisibleRows();
  if (rows > 0 && index < m_TopItem) m_TopItem = index;
  if (rows > 0 && index >= m_TopItem + rows) m_TopItem = index - rows + 1;
  if (m_Manager && m_Dropped) {
    m_Manager->Invalidate(DropRect());
    if (IsFocused()) m_Manager->NotifyAccessibility(AccEvent::Focus, this);
  }
}

bool ComboControl::WantsKey(wchar_t key, unsigned modifiers) const {
  return m_Enabled && GetCount() > 0 && ComboKeyFor(key, modifiers, m_Dropped) != ComboKey::None;
}

void ComboControl::SetVisible(bool visible) {
  // The open list is a popup drawn over the whole window, not as part of this control, so it has
  // to be closed explicitly. The same holds for disabling.
  if (!visible) ShowDropDown(false);
  LabelControl::SetVisible(visible);
}

void ComboControl::SetEnabled(bool enabled) {
  if (!enabled) ShowDropDown(false);
  LabelControl::SetEnabled(enabled);
}

void ComboControl::DoEvent(Event& event) {
  switch (event.type) {
    case EventType::KeyDown: {
      const ComboKey action = m_Enabled && GetCount() > 0 ? ComboKeyFor(event.key, event.modifiers, m_Dropped)
                                                          : ComboKey::None;
      const int last = GetCount() - 1;
      // The arrow keys move the hot item while the list is open and the selection itself while it
      // is closed.
      const int at = m_Dropped ? m_HotItem : m_CurSel;
      int to = -1;
      switch (action) {
        case ComboKey::None: return;
        case ComboKey::Toggle:
        case ComboKey::Accept:
          if (!m_Dropped) {
            ShowDropDown(true);
          } else {
            // Closing resets m_HotItem, so the choice is saved first. Selecting after closing lets
            // the listener of "itemselect" find the list already closed.
            const int chosen = m_HotItem;
            ShowDropDown(false);
            SelectItem(chosen, true);
          }
          return;
        case ComboKey::Cancel: ShowDropDown(false); return;
        // Moves stop at the ends instead of wrapping, and with no current item they start at the
        // first. On the last item, Next selects the same index again, which sends nothing.
        case ComboKey::Previous: to = at < 0 ? 0 : std::max(at - 1, 0); break;
        case ComboKey::Next: to = at < 0 ? 0 : std::min(at + 1, last); break;
        case ComboKey::First: to = 0; break;
        case ComboKey::Last: to = last; break;
      }
      // In an open list nothing is chosen until Enter or a toggle key; in a closed one each step
      // selects and notifies at once.
      if (m_Dropped) SetHotItem(to);
      else SelectItem(to, true);
      return;
    }
    case EventType::MouseEnter:
    case EventType::MouseLeave:
    case EventType::MouseMove: {
      const unsigned before = m_State;
      // Hot applies to the face only. While the list is open, moves over its rows come here too
      // and must clear it.
      if (m_Enabled && event.type != EventType::MouseLeave && m_Pos.Contains(event.pt)) m_State |= kStateHot;
      else m_State &= ~kStateHot;
      if (before != m_State) Invalidate();
      if (m_Dropped && event.type == EventType::MouseMove) {
        const int item = ItemAt(event.pt);
        // Off the rows the last hot item is kept, so Enter still has an item to choose.
        if (item >= 0) SetHotItem(item);
      }
      return;
    }
    case EventType::ButtonDown:
    case EventType::DoubleClick:
      if (!m_Enabled) return;
      if (m_Dropped) {
        // In the list the release chooses; anywhere else the press closes the list.
        if (ItemAt(event.pt) < 0) ShowDropDown(false);
      } else if (m_Pos.Contains(event.pt)) {
        // The focus comes first, because ShowDropDown reports the hot item to a screen reader only
        // when the control is focused.
        if (ControlManager::IsFocusable(this)) SetFocus();
        ShowDropDown(true);
      }
      return;
    case EventType::ButtonUp:
      if (m_Dropped) {
        // The release of the press that opened the list lies on the face and hits no row, so the
        // list stays open. Pressing, dragging to a row and releasing there chooses it in one
        // movement.
        const int item = ItemAt(event.pt);
        if (item >= 0) {
          ShowDropDown(false);
          SelectItem(item, true);
        }
      }
      return;
    case EventType::KillFocus:
      // A list must not stay open without the keyboard focus; it closes and the selection stays as
      // it was.
      ShowDropDown(false);
      LabelControl::DoEvent(event);
      return;
    default:
      LabelControl::DoEvent(event);
  }
}

void ComboControl::PaintBkColor(Canvas& canvas) {
  Color c = m_BkColor;
  if (!m_Enabled && m_DisabledBkColor) c = m_DisabledBkColor;
  else if (IsFaceHot() && m_HotBkColor) c = m_HotBkColor;
  if ((c >> 24) != 0) canvas.FillRect(m_Pos, c, m_BorderRound.cx, m_BorderRound.cy);
}

void ComboControl::PaintBorder(Canvas& canvas) {
  const Color c = m_Enabled && IsFaceHot() && m_HotBorderColor ? m_HotBorderColor : m_BorderColor;
  // A border size of 0 is drawn as one pixel, so the combo gets an outline as soon as its border
  // colour is visible.
  const int size = m_BorderSize > 0 ? m_BorderSize : 1;
  if ((c >> 24) != 0) canvas.DrawBorder(m_Pos, size, c, m_BorderRound.cx, m_BorderRound.cy);
}

// A square at the right end, no wider than the control: a face of 100 by 24 gives its last 24
// pixels to the arrow.
Rect ComboControl::ArrowRect() const {
  const int side = std::min(m_Pos.Height(), m_Pos.Width());
  return Rect(m_Pos.right - side, m_Pos.top, m_Pos.right, m_Pos.bottom);
}

void ComboControl::PaintStatusImage(Canvas& canvas) {
  // The drop arrow: a triangle of one-pixel rows, pointing down, or up while open.
  const Rect box = ArrowRect();
  // A box 24 high gives 6 rows starting 9 below its top. Each row is 2 * half + 1 pixels wide, so
  // the closed arrow narrows from 11 to 1 and the open one grows from 1 to 11.
  const int rows = std::max(3, box.Height() / 4);
  const int top = box.top + (box.Height() - rows) / 2;
  const int middle = box.left + box.Width() / 2;
  const Color c = m_Enabled ? m_ArrowColor : (m_DisabledTextColor ? m_DisabledTextColor : 0xFFB0B0B0u);
  for (int r = 0; r < rows; ++r) {
    const int half = m_Dropped ? r : rows - 1 - r;
    canvas.FillRect(Rect(middle - half - 1, top + r, middle + half, top + r + 1), c);
  }
}

void ComboControl::PaintText(Canvas& canvas) {
  if (m_Text.empty() || !m_Manager) return;
  Rect area = m_Pos.Deflate(m_TextPadding);
  // Keeps long text out from under the arrow, whatever right padding the layout gives.
  area.right = std::min(area.right, ArrowRect().left);
  canvas.DrawText(m_Text, area, CurrentTextColor(), m_Manager->GetFont(m_Font), m_TextStyle);
}

void ComboControl::PaintPopup(Canvas& canvas) {
  if (!m_Dropped || !m_Manager) return;
  const Rect list = DropRect();
  canvas.FillRect(list, m_ListBkColor);
  // Colours of 0 count as unset: the list border falls back to the face's border and then to grey.
  const Color border = m_ListBorderColor ? m_ListBorderColor : (m_BorderColor ? m_BorderColor : 0xFF999999u);
  canvas.DrawBorder(list, kListBorder, border);
  // An item font of -2 means the font of the face.
  const FontInfo& font = m_Manager->GetFont(m_ItemFont == -2 ? m_Font : m_ItemFont);
  const Rect padding = m_HasItemTextPadding ? m_ItemTextPadding : m_TextPadding;
  const Color text = m_ItemTextColor ? m_ItemTextColor : CurrentTextColor();
  // Rows are always single-line and centred vertically, whatever the face uses. Horizontal
  // alignment and the ellipsis carry over.
  const unsigned style = (m_TextStyle & ~(kTextWordBreak | kTextBottom)) | kTextSingleLine | kTextVCenter;
  const int last = std::min(GetCount(), m_TopItem + VisibleRows());
  for (int i = m_TopItem; i < last; ++i) {
    const Rect row = ItemRect(i);
    Color colour = text;
    // The hot colour is applied after the selected one, so it wins on a row that is both. Each is
    // skipped when it is 0.
    if (i == m_CurSel && m_ItemSelectedTextColor) colour = m_ItemSelectedTextColor;
    if (i == m_HotItem) {
      if ((m_ItemHotBkColor >> 24) != 0) canvas.FillRect(row, m_ItemHotBkColor);
      if (m_ItemHotTextColor) colour = m_ItemHotTextColor;
    }
    canvas.DrawText(m_Items[i], row.Deflate(padding), colour, font, style);
  }
}

}  // namespace zvui

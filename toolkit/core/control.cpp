#include "toolkit/core/control.h"

#include "toolkit/core/attributes.h"
#include "toolkit/core/manager.h"
#include "toolkit/core/resources.h"

namespace zvui {

Control::Control() = default;

Control::~Control() {
  // The subclass parts are already destroyed here, so a virtual call made on this object from
  // ReapControl reaches the Control version.
  if (m_Manager) m_Manager->ReapControl(this);
}

void* Control::GetInterface(const std::wstring& name) {
  if (name == L"Control") return this;
  return nullptr;
}

void Control::SetAttribute(const std::wstring& rawName, const std::wstring& value) {
  const std::wstring name = ToLowerAscii(rawName);
  int v = 0;
  Color c = 0;
  if (name == L"name") {
    m_Name = value;
  } else if (name == L"text") {
    m_LayoutText = value;
    SetText(value);
  } else if (name == L"textid") {
    if (!ParseInt(value, &v) || v < 0) v = -1;
    m_TextId = v;
  } else if (name == L"accnameid") {
    if (!ParseInt(value, &v) || v < 0) v = -1;
    m_AccNameId = v;
  } else if (name == L"tooltip") {
    m_ToolTip = value;
  } else if (name == L"userdata") {
    m_UserData = value;
  } else if (name == L"width") {
    if (ParseInt(value, &v)) SetFixedWidth(ClampCoordinate(v));
  } else if (name == L"height") {
    if (ParseInt(value, &v)) SetFixedHeight(ClampCoordinate(v));
  } else if (name == L"minwidth") {
    if (ParseInt(value, &v)) SetMinWidth(ClampCoordinate(v));
  } else if (name == L"maxwidth") {
    if (ParseInt(value, &v)) SetMaxWidth(ClampCoordinate(v));
  } else if (name == L"minheight") {
    if (ParseInt(value, &v)) SetMinHeight(ClampCoordinate(v));
  } else if (name == L"maxheight") {
    if (ParseInt(value, &v)) SetMaxHeight(ClampCoordinate(v));
  } else if (name == L"padding") {
    SetPadding(ParseRect(value));
  } else if (name == L"visible") {
    SetVisible(ParseBool(value));
  } else if (name == L"enabled") {
    SetEnabled(ParseBool(value));
  } else if (name == L"mouse") {
    m_MouseEnabled = ParseBool(value);
  } else if (name == L"keyboard") {
    m_KeyboardEnabled = ParseBool(value);
  } else if (name == L"tabindex") {
    if (ParseInt(value, &v)) m_TabIndex = v;
  } else if (name == L"accname") {
    m_LayoutAccName = value;
    m_AccName = value;
  } else if (name == L"accrole") {
    m_AccRole = ToLowerAscii(value);
  } else if (name == L"bkcolor" || name == L"bkcolor1") {
    if (ParseColor(value, &c)) SetBkColor(c);
  } else if (name == L"bkimage") {
    SetBkImage(value);
  } else if (name == L"bordercolor") {
    if (ParseColor(value, &c)) SetBorderColor(c);
  } else if (name == L"bordersize") {
    if (ParseInt(value, &v)) SetBorderSize(ClampCoordinate(v));
  } else if (name == L"borderround") {
    SetBorderRound(ParseSize(value));
  }
}

void Control::ApplyAttributeList(const std::wstring& list) {
  // SetAttribute is virtual, so a subclass sees each pair first. Pairs take effect in list order,
  // which matters where one attribute is checked against another.
  for (const auto& [name, value] : ParseAttributeList(list)) SetAttribute(name, value);
}

void Control::SetManager(ControlManager* manager, Control* parent) {
  m_Manager = manager;
  m_Parent = parent;
}

Control* Control::FindControlAt(Point pt) {
  // The base control has no children to search, so the answer is itself or null. Enabled and mouse
  // flags play no part in the hit test.
  if (!m_Visible || !m_Pos.Contains(pt)) return nullptr;
  return this;
}

Control* Control::FindControlByName(const std::wstring& name) { return m_Name == name ? this : nullptr; }

void Control::ForEach(const std::function<void(Control*)>& fn) { fn(this); }

void Control::SetText(const std::wstring& text) {
  if (m_Text == text) return;
  m_Text = text;
  Invalidate();
  if (m_Manager) m_Manager->NotifyAccessibility(AccEvent::NameChange, this);
}

void Control::ApplyTextTable(const TextTable& table) {
  if (m_TextId >= 0) SetText(table.Text(m_TextId, m_LayoutText));
  if (m_AccNameId >= 0) {
    const std::wstring name = table.Text(m_AccNameId, m_LayoutAccName);
    if (name != m_AccName) {
      m_AccName = name;
      if (m_Manager) m_Manager->NotifyAccessibility(AccEvent::NameChange, this);
    }
  }
}

void ApplyTextTableToTree(Control* root, const TextTable& table) {
  if (!root) return;
  root->ForEach([&table](Control* c) { c->ApplyTextTable(table); });
  root->NeedUpdate();
}

void Control::SetPos(const Rect& given) {
  // Every later sum starts from positions inside the layout range.
  const Rect rect = ClampCoordinates(given);
  // The comparison uses the clamped rectangle, the form in which m_Pos is stored, so repeating an
  // out-of-range request causes no repaint.
  if (m_Pos == rect) return;
  // Invalidate reads m_Pos, so it runs once for the area being left and once for the new one.
  // Without the first call the old image could stay on screen after a move.
  Invalidate();
  m_Pos = rect;
  Invalidate();
}

void Control::SetPadding(const Rect& padding) {
  m_Padding = padding;
  NeedParentUpdate();
}

void Control::SetFixedWidth(int cx) {
  // Negative sizes are ignored and the former value stays. Zero is accepted and makes the
  // dimension flexible again.
  if (cx < 0) return;
  m_FixedSize.cx = cx;
  NeedParentUpdate();
}
void Control::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_FixedSize.cy = cy;
  NeedParentUpdate();
}
void Control::SetMinWidth(int cx) {
  if (cx < 0) return;
  m_MinSize.cx = cx;
  NeedParentUpdate();
}
void Control::SetMaxWidth(int cx) {
  if (cx < 0) return;
  m_MaxSize.cx = cx;
  NeedParentUpdate();
}
void Control::SetMinHeight(int cy) {
  if (cy < 0) return;
  m_MinSize.cy = cy;
  NeedParentUpdate();
}
void Control::SetMaxHeight(int cy) {
  if (cy < 0) return;
  m_MaxSize.cy = cy;
  NeedParentUpdate();
}

Size Control::EstimateSize(Size) { return m_FixedSize; }

void Control::SetVisible(bool visible) {
  if (m_Visible == visible) return;
  Invalidate();
  m_Visible = visible;
  NeedParentUpdate();
  if (m_Manager) {
    // Hiding a container hides the focus inside it too.
    if (!visible) {
      for (Control* f = m_Manager->GetFocus(); f; f = f->GetParent()) {
        if (f == this) {
          m_Manager->SetFocus(nullptr);
          break;
        }
      }
      // And a list open over the window from inside it.
      for (Control* p = m_Manager->GetPopup(); p; p = p->GetParent()) {
        if (p == this) {
          m_Manager->ClosePopup();
          break;
        }
      }
    }
    // Native child windows cannot wait for the next paint to disappear.
    m_Manager->SyncNativeFields();
  }
}

bool Control::IsVisibleInTree() const {
  // A control's own flag is not enough: a label with m_Visible true inside a hidden page gives
  // false.
  for (const Control* c = this; c; c = c->m_Parent) {
    if (!c->m_Visible) return false;
  }
  return true;
}

void Control::SetEnabled(bool enabled) {
  if (m_Enabled == enabled) return;
  m_Enabled = enabled;
  if (enabled) m_State &= ~kStateDisabled;
  else m_State = (m_State & ~(kStateHot | kStatePushed)) | kStateDisabled;
  Invalidate();
}

// The manager decides who has focus. The kStateFocused bit follows separately, through the
// SetFocus and KillFocus events in DoEvent.
bool Control::IsFocused() const { return m_Manager && m_Manager->GetFocus() == this; }

void Control::SetFocus() {
  if (m_Manager) m_Manager->SetFocus(this);
}

void Control::SetBkColor(Color color) {
  m_BkColor = color;
  Invalidate();
}

void Control::SetBkImage(const std::wstring& image) {
  if (m_BkImage == image) return;
  m_BkImage = image;
  Invalidate();
}

void Control::SetBorderColor(Color color) {
  m_BorderColor = color;
  Invalidate();
}
void Control::SetBorderSize(int size) {
  m_BorderSize = size < 0 ? 0 : size;
  Invalidate();
}
void Control::SetBorderRound(Size round) {
  m_BorderRound = round;
  Invalidate();
}

void Control::Invalidate() {
  if (m_Manager && !m_Pos.IsEmpty()) m_Manager->Invalidate(m_Pos);
}

void Control::NeedParentUpdate() {
  if (m_Manager) m_Manager->NeedUpdate();
}

void Control::NeedUpdate() {
  if (m_Manager) m_Manager->NeedUpdate();
}

void Control::DoEvent(Event& event) {
  switch (event.type) {
    case EventType::SetFocus:
      m_State |= kStateFocused;
      Invalidate();
      break;
    case EventType::KillFocus:
      m_State &= ~kStateFocused;
      Invalidate();
      break;
    case EventType::Timer:
      if (m_Manager) m_Manager->SendNotify(this, L"timer", event.wParam, event.lParam);
      break;
    default:
      break;
  }
}

void Control::DoPaint(Canvas& canvas, const Rect& paintRect) {
  if (paintRect.Intersect(m_Pos).IsEmpty()) return;
  canvas.PushClip(m_Pos);
  PaintBkColor(canvas);
  PaintBkImage(canvas);
  PaintStatusImage(canvas);
  PaintText(canvas);
  PaintBorder(canvas);
  if (m_Manager && m_Manager->IsFocusMarkShown() && IsFocused()) PaintFocusMark(canvas);
  canvas.PopClip();
}

void Control::PaintFocusMark(Canvas& canvas) {
  // A light line outside a dark one: one of the two stands out on any background.
  canvas.DrawBorder(m_Pos, 1, 0xFFFFFFFFu);
  canvas.DrawBorder(m_Pos.Deflate(Rect(1, 1, 1, 1)), 2, m_Manager->FocusColor());
}

void Control::PaintBkColor(Canvas& canvas) {
  // The top byte is the alpha. The default colour 0 therefore paints nothing, as does 0x00FF0000,
  // while 0xFFFF0000 fills.
  if ((m_BkColor >> 24) != 0) canvas.FillRect(m_Pos, m_BkColor, m_BorderRound.cx, m_BorderRound.cy);
}

void Control::PaintBkImage(Canvas& canvas) {
  if (!m_BkImage.empty()) DrawImage(canvas, m_BkImage);
}

void Control::PaintBorder(Canvas& canvas) {
  if (m_BorderSize > 0 && (m_BorderColor >> 24) != 0)
    canvas.DrawBorder(m_Pos, m_BorderSize, m_BorderColor, m_BorderRound.cx, m_BorderRound.cy);
}

bool Control::DrawImage(Canvas& canvas, const std::wstring& imageAttr) {
  if (!m_Manager) return false;
  ImageAttr attr;
  if (!ParseImageAttr(imageAttr, &attr)) return false;
  return DrawImage(canvas, attr);
}

bool Control::DrawImage(Canvas& canvas, const ImageAttr& attr) {
  if (!m_Manager) return false;
  const Image* image = m_Manager->Images().Get(attr.file, attr.hasMask, attr.mask);
  if (!image) return false;
  ImageDraw draw;
  draw.dest = attr.hasDest ? attr.dest.Offset(m_Pos.left, m_Pos.top) : m_Pos;
  if (attr.hasDest) {
    // A destination never reaches outside the control.
    if (draw.dest.right > m_Pos.right) draw.dest.right = m_Pos.right;
    if (draw.dest.bottom > m_Pos.bottom) draw.dest.bottom = m_Pos.bottom;
  }
  Rect full(0, 0, image->width, image->height);
  draw.source = attr.hasSource ? attr.source.Intersect(full) : full;
  if (draw.dest.IsEmpty() || draw.source.IsEmpty()) return false;
  draw.corner = attr.corner;
  draw.fade = attr.fade;
  draw.hole = attr.hole;
  draw.xtiled = attr.xtiled;
  draw.ytiled = attr.ytiled;
  draw.file = attr.file;
  draw.hasMask = attr.hasMask;
  draw.mask = attr.mask;
  canvas.DrawImage(*image, draw);
  return true;
}

// Both timer calls return false while the control is detached. Ticks arrive in DoEvent and go out
// as a "timer" notification.
bool Control::SetTimer(unsigned id, unsigned periodMs) { return m_Manager && m_Manager->SetTimer(this, id, periodMs); }
bool Control::KillTimer(unsigned id) { return m_Manager && m_Manager->KillTimer(this, id); }

}  // namespace zvui

/*
 * Routes a window's input, painting, timers and notifications to one tree of controls. Changes of
 * size, scale or tree set a flag, and Layout does the work at the next paint or at the mouse
 * events that call it first. Mouse moves go to the pressed control if there is one, else to the
 * open popup or the control under the point; keys go to the focused control, or to the popup for
 * keys it wants. The manager holds plain pointers to controls, which ReapControl clears, so it
 * must run before a control is freed. Handlers can call back in, so state is usually updated
 * before an event goes out.
 */
#include "toolkit/core/manager.h"

#include <algorithm>

#include "toolkit/core/attributes.h"
#include "toolkit/core/controls.h"
#include "toolkit/core/resources.h"

namespace zvui {

namespace {
// Control timer keys start above the ids that window code uses with the system's
// timers directly, so the two never meet in WM_TIMER.
constexpr uintptr_t kFirstTimerKey = 0x1000;

// Without a window system: CJK characters take a square, others half of one.
Size EstimateTextExtent(const std::wstring& text, const FontInfo& font) {
  // At size 12, one CJK character and one Latin letter give 12 + 6 = 18. The height is one line
  // whatever the text.
  int cx = 0;
  for (wchar_t c : text) cx += c >= 0x2E80 ? font.size : font.size / 2;
  return Size{cx, font.size};
}
}  // namespace

// The style and maximum width are ignored, so a host that keeps this default gets no wrapping.
Size ManagerHost::MeasureText(const std::wstring& text, const FontInfo& font, unsigned, int) {
  return EstimateTextExtent(text, font);
}

ControlManager::ControlManager() : m_NextTimerKey(kFirstTimerKey) {
  // GetFont returns this font for unknown ids until AddFont replaces it.
  m_DefaultFont.id = -1;
  m_DefaultFont.name = L"微软雅黑";
  m_DefaultFont.size = 12;
}

ControlManager::~ControlManager() {
  // Without a host, calls from dying controls no longer reach the window. Destroying the tree in
  // the body, before the members go, means the timer map and the queue still exist if a control
  // calls ReapControl.
  m_Host = nullptr;
  m_Root.reset();
}

void ControlManager::SetResourceLoader(ResourceLoader loader) {
  // The loader is copied twice and moved only at the end; moving it earlier would hand an empty
  // function to the next user. Both caches clear themselves, so image pointers taken from them
  // before are invalid.
  m_Loader = loader;
  m_ScaledImages.SetLoader(loader);
  m_Images.SetLoader(std::move(loader));
}

void ControlManager::SetScale(const DpiScale& scale) {
  if (scale == m_Scale) return;
  m_Scale = scale;
  // Frees scaled images of the old DPI, so pointers to them must not be kept across a scale
  // change.
  m_ScaledImages.KeepOnly(scale);
  NeedUpdate();
}

bool ControlManager::LoadResource(const std::wstring& name, std::string* bytes) const {
  return m_Loader && m_Loader(name, bytes);
}

void ControlManager::AttachRoot(std::unique_ptr<Control> root) {
  m_Root = std::move(root);
  // The assignment above destroyed the old tree, so these would dangle, even when the new root is
  // null.
  m_Hot = m_Pushed = m_Focus = m_Popup = nullptr;
  if (!m_Root) return;
  // The order matters: the tree gets its manager before DoInit runs, and the texts are replaced
  // before the layout, which then sees the final ones.
  m_Root->SetManager(this, nullptr);
  m_Root->ForEach([](Control* c) { c->DoInit(); });
  // A window made after a language load shows that language from the start.
  ApplyTextTableToTree(m_Root.get(), GetTextTable());
  NeedUpdate();
  Layout();
}

Control* ControlManager::FindControl(const std::wstring& name) const {
  return m_Root && !name.empty() ? m_Root->FindControlByName(name) : nullptr;
}

Control* ControlManager::FindControlAt(Point pt) const {
  // Tested before the tree, since the popup's rectangle covers whatever controls lie under it.
  if (m_Popup && m_Popup->PopupRect().Contains(pt)) return m_Popup;
  return m_Root ? m_Root->FindControlAt(pt) : nullptr;
}

void ControlManager::SetCustomAttribute(const std::wstring& name, const std::wstring& value) {
  m_Custom[ToLowerAscii(name)] = value;
}

const std::wstring* ControlManager::FindCustomAttribute(const std::wstring& name) const {
  auto it = m_Custom.find(ToLowerAscii(name));
  return it == m_Custom.end() ? nullptr : &it->second;
}

std::wstring ControlManager::GetCustomAttribute(const std::wstring& name) const {
  // A missing attribute and an empty one both give an empty string here; FindCustomAttribute tells
  // them apart.
  const std::wstring* v = FindCustomAttribute(name);
  return v ? *v : std::wstring();
}

void ControlManager::AddFont(const FontInfo& font, bool isDefault) {
  const bool first = m_Fonts.empty();
  m_Fonts[font.id] = font;
  // The first font serves as default until one is flagged. The default is a copy, so adding the
  // same id again without the flag does not change it.
  if (isDefault || first) m_DefaultFont = font;
}

const FontInfo& ControlManager::GetFont(int id) const {
  auto it = m_Fonts.find(id);
  return it == m_Fonts.end() ? m_DefaultFont : it->second;
}

Size ControlManager::MeasureText(const std::wstring& text, int fontId, unsigned style, int maxWidth) {
  if (m_Host) return m_Host->MeasureText(text, GetFont(fontId), style, maxWidth);
  return EstimateTextExtent(text, GetFont(fontId));
}

void ControlManager::SetClientSize(Size size) {
  if (size == m_ClientSize) return;
  m_ClientSize = size;
  NeedUpdate();
}

void ControlManager::NeedUpdate() {
  m_UpdateNeeded = true;
  if (m_Host) m_Host->InvalidateRect(Rect(0, 0, m_ClientSize.cx, m_ClientSize.cy));
}

void ControlManager::Layout() {
  if (!m_UpdateNeeded || !m_Root) return;
  // Cleared before SetPos, so that a NeedUpdate raised while controls are being placed is kept for
  // the next Layout instead of being wiped out.
  m_UpdateNeeded = false;
  m_Root->SetPos(Rect(0, 0, m_ClientSize.cx, m_ClientSize.cy));
  // Native fields follow only after the whole tree has its new positions.
  SyncNativeFields();
}

void ControlManager::SyncNativeFields() {
  if (!m_Root) return;
  m_Root->ForEach([](Control* c) {
    if (auto* edit = static_cast<EditControl*>(c->GetInterface(L"Edit"))) edit->SyncNative();
  });
}

void ControlManager::Invalidate(const Rect& rect) {
  if (m_Host) m_Host->InvalidateRect(rect);
}

void ControlManager::Paint(Canvas& canvas, const Rect& paintRect) {
  // Brings positions up to date first; otherwise the controls would paint at their old rectangles.
  Layout();
  if (m_Root && m_Root->IsVisible()) m_Root->DoPaint(canvas, paintRect);
  // The open popup lies over every control.
  if (m_Popup) {
    const Rect popup = m_Popup->PopupRect();
    if (!popup.Intersect(paintRect).IsEmpty()) {
      canvas.PushClip(popup);
      m_Popup->PaintPopup(canvas);
      canvas.PopClip();
    }
  }
}

namespace {
Event MakeEvent(EventType type, Control* sender, Point pt, uint32_t time) {
  Event e;
  e.type = type;
  e.sender = sender;
  e.pt = pt;
  e.timestamp = time;
  return e;
}
}  // namespace

void ControlManager::OnMouseMove(Point pt, uint32_t time) {
  Layout();
  m_LastMouse = pt;
  // While a button is held, the pressed control gets every move, even outside its rectangle, and
  // the hot control does not change.
  if (m_Pushed) {
    Event e = MakeEvent(EventType::MouseMove, m_Pushed, pt, time);
    m_Pushed->DoEvent(e);
    return;
  }
  // An open popup follows the mouse over the whole window; nothing under it turns hot.
  Control* hit = m_Popup ? m_Popup : FindControlAt(pt);
  if (hit && !hit->IsMouseEnabled()) hit = nullptr;
  if (hit != m_Hot) {
    if (Control* old = m_Hot) {
      // Cleared before the event, so a handler that calls back finds no hot control instead of the
      // one being left.
      m_Hot = nullptr;
      Event e = MakeEvent(EventType::MouseLeave, old, pt, time);
      old->DoEvent(e);
    }
    m_Hot = hit;
    if (hit) {
      Event e = MakeEvent(EventType::MouseEnter, hit, pt, time);
      hit->DoEvent(e);
    }
  }
  // Reads m_Hot again rather than hit, because the MouseEnter handler may have changed or cleared
  // it.
  if (m_Hot) {
    Event e = MakeEvent(EventType::MouseMove, m_Hot, pt, time);
    m_Hot->DoEvent(e);
  }
}

void ControlManager::OnMouseLeave() {
  // A drag may leave the window while the mouse is captured; the hot state then stays until the
  // release.
  if (m_Pushed) return;
  if (Control* old = m_Hot) {
    m_Hot = nullptr;
    Event e = MakeEvent(EventType::MouseLeave, old, Point{-1, -1}, 0);
    old->DoEvent(e);
  }
}

void ControlManager::OnButtonDown(Point pt, uint32_t time) {
  Layout();
  m_LastMouse = pt;
  // A press anywhere goes to the open popup's control: inside it chooses, outside it
  // closes the popup and does nothing else, as a system list does.
  Control* hit = m_Popup ? m_Popup : FindControlAt(pt);
  // A disabled control swallows the press: focus, pressed control and capture all stay as they
  // were.
  if (!hit || !hit->IsMouseEnabled() || !hit->IsEnabled()) return;
  // A click moves the focus only to edit controls; clicking a button leaves it where it is.
  if (hit->IsKeyboardEnabled() && hit->GetInterface(L"Edit")) SetFocus(hit);
  // Set before the event, so that ReapControl can clear it if the handler destroys the control.
  m_Pushed = hit;
  if (m_Host) m_Host->CaptureMouse(true);
  Event e = MakeEvent(EventType::ButtonDown, hit, pt, time);
  hit->DoEvent(e);
}

void ControlManager::OnButtonUp(Point pt, uint32_t time) {
  m_LastMouse = pt;
  Control* pushed = m_Pushed;
  // The press ends before the handler runs, so mouse moves it causes are routed normally again.
  // The capture is released even when nothing was pressed.
  m_Pushed = nullptr;
  if (m_Host) m_Host->CaptureMouse(false);
  if (!pushed) return;
  Event e = MakeEvent(EventType::ButtonUp, pushed, pt, time);
  pushed->DoEvent(e);
}

void ControlManager::OnDoubleClick(Point pt, uint32_t time) {
  Layout();
  m_LastMouse = pt;
  Control* hit = m_Popup ? m_Popup : FindControlAt(pt);
  if (!hit || !hit->IsMouseEnabled() || !hit->IsEnabled()) return;
  // Windows sends a double click in place of the second button-down, so this must start a press as
  // well, for the following OnButtonUp to reach the same control.
  m_Pushed = hit;
  if (m_Host) m_Host->CaptureMouse(true);
  Event e = MakeEvent(EventType::DoubleClick, hit, pt, time);
  hit->DoEvent(e);
}

// True means that a focused control received the key, not that it did anything with it.
bool ControlManager::OnKeyDown(wchar_t key, uint32_t time) {
  if (!m_Focus) return false;
  Event e = MakeEvent(EventType::KeyDown, m_Focus, Point{}, time);
  e.key = key;
  m_Focus->DoEvent(e);
  return true;
}

bool ControlManager::OnWantedKey(wchar_t key, unsigned modifiers, uint32_t time) {
  Control* target = m_Popup ? m_Popup : m_Focus;
  // The control is asked first and the event is sent only if it agrees; false leaves the key to
  // the caller.
  if (!target || !target->WantsKey(key, modifiers)) return false;
  Event e = MakeEvent(EventType::KeyDown, target, Point{}, time);
  e.key = key;
  e.modifiers = modifiers;
  target->DoEvent(e);
  return true;
}

bool ControlManager::OnChar(wchar_t ch, uint32_t time) {
  if (!m_Focus) return false;
  Event e = MakeEvent(EventType::Char, m_Focus, Point{}, time);
  e.key = ch;
  m_Focus->DoEvent(e);
  return true;
}

void ControlManager::SetFocus(Control* control) {
  if (control == m_Focus) return;
  // The native text field keeps the system focus only while its control has ours.
  auto* edit = control ? static_cast<EditControl*>(control->GetInterface(L"Edit")) : nullptr;
  // Any other target, null included, pulls the system focus back to the window, or typing would
  // still go into the old native field.
  if (m_Host && !(edit && edit->GetNative())) m_Host->TakeKeyboardFocus();
  if (Control* old = m_Focus) {
    // During KillFocus no control has the focus, so a handler that asks sees neither the old nor
    // the new one.
    m_Focus = nullptr;
    Event e = MakeEvent(EventType::KillFocus, old, Point{}, 0);
    old->DoEvent(e);
    SendNotify(old, L"killfocus");
  }
  m_Focus = control;
  if (control) {
    Event e = MakeEvent(EventType::SetFocus, control, Point{}, 0);
    control->DoEvent(e);
    SendNotify(control, L"setfocus");
    NotifyAccessibility(AccEvent::Focus, control);
  }
}

bool ControlManager::IsFocusable(Control* control) {
  // A negative tab index takes a control out of the tab order; it can still get the focus through
  // SetFocus.
  if (!control || control->GetTabIndex() < 0 || !control->IsEnabled() || !control->IsKeyboardEnabled() ||
      !control->IsVisibleInTree())
    return false;
  return control->GetInterface(L"Button") || control->GetInterface(L"Edit") || control->GetInterface(L"Combo");
}

std::vector<Control*> ControlManager::FocusOrder(Control* within) const {
  std::vector<Control*> order;
  Control* top = within ? within : m_Root.get();
  if (!top) return order;
  top->ForEach([&order](Control* c) {
    if (IsFocusable(c)) order.push_back(c);
  });
  // Equal tab indexes must keep their tree order: A, B, C with 0, 2, 0 give A, C, B.
  std::stable_sort(order.begin(), order.end(),
                   [](const Control* a, const Control* b) { return a->GetTabIndex() < b->GetTabIndex(); });
  return order;
}

bool ControlManager::MoveFocus(bool forward) {
  const std::vector<Control*> order = FocusOrder();
  if (order.empty()) return false;
  auto it = std::find(order.begin(), order.end(), m_Focus);
  Control* next = nullptr;
  // Also the case when nothing has the focus: Tab then starts at the first control and Shift+Tab
  // at the last. Past either end the order wraps round.
  if (it == order.end()) {
    next = forward ? order.front() : order.back();
  } else if (forward) {
    next = ++it == order.end() ? order.front() : *it;
  } else {
    next = it == order.begin() ? order.back() : *--it;
  }
  next->SetFocus();  // virtual: an edit moves the system focus into its native field
  return true;
}

bool ControlManager::OnFocusKey(wchar_t key, bool shift, bool repeat) {
  if (key == kKeyTab) {
    ShowFocusMark(true);
    // Tab counts as handled even if no control can take the focus.
    MoveFocus(!shift);
    return true;
  }
  if (key != kKeySpace && key != kKeyReturn) return false;
  auto* button = m_Focus ? static_cast<ButtonControl*>(m_Focus->GetInterface(L"Button")) : nullptr;
  if (!button) return false;
  // Repeats of a held key and keys on a button that is no longer focusable are consumed without
  // activating it, so holding Return presses once.
  if (!repeat && IsFocusable(button)) button->Activate();
  return true;
}

void ControlManager::OnPageShown(Control* page, bool hadFocus) {
  if (m_Popup && !m_Popup->IsVisibleInTree()) ClosePopup();
  NotifyAccessibility(AccEvent::Reorder, m_Root.get());
  // The focus moves only if the window's controls had it before and its present holder can no
  // longer keep it.
  if (!hadFocus || (m_Focus && IsFocusable(m_Focus))) return;
  // Tries the new page first, then the whole window; if neither has a candidate, the focus is
  // cleared.
  std::vector<Control*> order = FocusOrder(page);
  if (order.empty()) order = FocusOrder();
  if (order.empty()) SetFocus(nullptr);
  else order.front()->SetFocus();
}

void ControlManager::ShowFocusMark(bool show) {
  if (show == m_FocusMarkShown) return;
  m_FocusMarkShown = show;
  if (m_Focus) m_Focus->Invalidate();
}

Color ControlManager::FocusColor() const {
  Color c = 0;
  const std::wstring* attr = FindCustomAttribute(L"focuscolor");
  // A colour with zero alpha would make the mark invisible, so 0x00112233 falls through to the
  // default.
  if (attr && ParseColor(*attr, &c) && (c >> 24) != 0) return c;
  return 0xFF0A5FB4u;
}

void ControlManager::NotifyAccessibility(AccEvent event, Control* control) {
  if (m_Host) m_Host->OnAccessibilityEvent(event, control);
}

void ControlManager::SetPopup(Control* control) {
  if (control == m_Popup) return;
  if (m_Popup && control) ClosePopup();
  // Reached with the old popup when the caller passes null; its area must be invalidated while the
  // pointer can still supply the rectangle.
  if (m_Popup) Invalidate(m_Popup->PopupRect());
  m_Popup = control;
  if (control) {
    // Whatever was hot under the mouse is covered now.
    if (Control* old = m_Hot; old && old != control) {
      m_Hot = nullptr;
      Event e = MakeEvent(EventType::MouseLeave, old, m_LastMouse, 0);
      old->DoEvent(e);
    }
    Invalidate(control->PopupRect());
  }
}

void ControlManager::ClosePopup() {
  Control* popup = m_Popup;
  if (!popup) return;
  popup->ClosePopup();  // a combo box unregisters itself here
  // Catches a control that did not unregister itself. If it did, m_Popup is already null and
  // nothing is repeated; SetPopup(nullptr) does not call back here, so the two cannot recurse.
  if (m_Popup == popup) SetPopup(nullptr);
}

void ControlManager::AddNotifier(NotifyListener* listener) {
  // A listener is held once at most, so adding it twice does not notify it twice.
  if (listener && std::find(m_Notifiers.begin(), m_Notifiers.end(), listener) == m_Notifiers.end())
    m_Notifiers.push_back(listener);
}

void ControlManager::RemoveNotifier(NotifyListener* listener) {
  m_Notifiers.erase(std::remove(m_Notifiers.begin(), m_Notifiers.end(), listener), m_Notifiers.end());
}

void ControlManager::SendNotify(Control* sender, const std::wstring& type, uintptr_t wParam, intptr_t lParam,
                                bool async) {
  NotifyMsg msg;
  msg.type = type;
  msg.sender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.pt = m_LastMouse;
  SendNotify(msg, async);
}

void ControlManager::SendNotify(NotifyMsg& msg, bool async) {
  // Filled only while zero, so a queued message keeps the time it was queued when DispatchQueued
  // sends it later.
  if (m_Host && msg.timestamp == 0) msg.timestamp = m_Host->TickCount();
  if (async) {
    m_Queue.push_back(msg);
    if (m_Host) m_Host->WakeForQueuedNotify();
    return;
  }
  // Handlers may add or remove listeners, which would invalidate an iterator over m_Notifiers. The
  // copy is walked instead, and the search skips listeners removed meanwhile; one added meanwhile
  // waits for the next message.
  const std::vector<NotifyListener*> listeners = m_Notifiers;
  for (NotifyListener* l : listeners) {
    if (std::find(m_Notifiers.begin(), m_Notifiers.end(), l) != m_Notifiers.end()) l->Notify(msg);
  }
}

void ControlManager::DispatchQueued() {
  // Only what was queued before this call; notifications queued by handlers wait for
  // the next wake-up, so a handler that queues again cannot starve the message loop.
  size_t n = m_Queue.size();
  // The queue can shrink during a handler, as ReapControl removes a control's messages: with n =
  // 3, if the first handler reaps the sender of the other two, the empty test ends the loop.
  while (n-- > 0 && !m_Queue.empty()) {
    NotifyMsg msg = m_Queue.front();
    m_Queue.pop_front();
    SendNotify(msg, false);
  }
}

bool ControlManager::SetTimer(Control* control, unsigned id, unsigned periodMs) {
  if (!control || !m_Host) return false;
  for (auto& [key, entry] : m_Timers) {
    // Control and id together name a timer. Setting it again restarts it under its old key, so
    // KillTimer never has two to stop.
    if (entry.control == control && entry.id == id) {
      entry.periodMs = periodMs;
      return m_Host->StartTimer(key, periodMs);
    }
  }
  // Keys are not reused, so a late tick of a killed timer finds no entry in OnTimer and cannot
  // reach a newer one.
  const uintptr_t key = m_NextTimerKey++;
  // Recorded only after the host started it, so HasTimer does not report a new timer that failed.
  if (!m_Host->StartTimer(key, periodMs)) return false;
  m_Timers[key] = TimerEntry{control, id, periodMs};
  return true;
}

bool ControlManager::KillTimer(Control* control, unsigned id) {
  for (auto it = m_Timers.begin(); it != m_Timers.end(); ++it) {
    if (it->second.control == control && it->second.id == id) {
      if (m_Host) m_Host->StopTimer(it->first);
      m_Timers.erase(it);
      return true;
    }
  }
  return false;
}

void ControlManager::KillTimers(Control* control) {
  for (auto it = m_Timers.begin(); it != m_Timers.end();) {
    if (it->second.control == control) {
      if (m_Host) m_Host->StopTimer(it->first);
      it = m_Timers.erase(it);
    } else {
      ++it;
    }
  }
}

bool ControlManager::HasTimer(Control* control, unsigned id) const {
  for (const auto& [key, entry] : m_Timers) {
    if (entry.control == control && entry.id == id) return true;
  }
  return false;
}

void ControlManager::OnTimer(uintptr_t key) {
  auto it = m_Timers.find(key);
  if (it == m_Timers.end()) return;
  // Copied because the handler may kill this timer, which erases the entry that the iterator
  // points to.
  const TimerEntry entry = it->second;
  Event e = MakeEvent(EventType::Timer, entry.control, Point{}, m_Host ? m_Host->TickCount() : 0);
  e.wParam = entry.id;
  entry.control->DoEvent(e);
}

void ControlManager::ReapControl(Control* control) {
  // The pointers are dropped without MouseLeave or KillFocus events, as the control may be partly
  // destroyed by now.
  if (m_Hot == control) m_Hot = nullptr;
  if (m_Pushed == control) m_Pushed = nullptr;
  if (m_Focus == control) m_Focus = nullptr;
  if (m_Popup == control) m_Popup = nullptr;
  KillTimers(control);
  // Queued messages carry the sender's pointer, so those of this control are discarded
  // undelivered.
  m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                               [control](const NotifyMsg& m) { return m.sender == control; }),
                m_Queue.end());
}

}  // namespace zvui

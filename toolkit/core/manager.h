// The per-window manager: owns the control tree, the fonts and the window attributes of
// the layout, routes mouse and keyboard input to controls (hot, pushed and focus state),
// delivers notifications and runs control timers through the host window.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/core/canvas.h"
#include "toolkit/core/control.h"
#include "toolkit/core/dpi_scale.h"
#include "toolkit/core/image.h"
#include "toolkit/core/image_resample.h"

namespace zvui {

class EditControl;

// Keys the manager handles itself; the values are the window system's key codes.
constexpr wchar_t kKeyTab = 0x09;
constexpr wchar_t kKeyReturn = 0x0D;
constexpr wchar_t kKeyEscape = 0x1B;
constexpr wchar_t kKeySpace = 0x20;
constexpr wchar_t kKeyEnd = 0x23;
constexpr wchar_t kKeyHome = 0x24;
constexpr wchar_t kKeyUp = 0x26;
constexpr wchar_t kKeyDown = 0x28;
constexpr wchar_t kKeyF4 = 0x73;

// What a screen reader is told about (see ManagerHost::OnAccessibilityEvent).
enum class AccEvent {
  Focus,        // the control took the keyboard focus (or, in its open list, another item)
  Reorder,      // the visible controls changed (a page switch, a list opened or closed)
  NameChange,   // the control's text changed
  ValueChange,  // a progress bar's value or a combo box's selection changed
  StateChange,  // a combo box's list opened or closed
};

// The window system's text field that the host puts over an Edit control.
class NativeTextField {
 public:
  virtual ~NativeTextField() = default;
  virtual void SetText(const std::wstring& text) = 0;
  virtual std::wstring GetText() const = 0;
  // rect: the control's text area in client coordinates; visible, enabled as shown.
  virtual void Update(const Rect& rect, bool visible, bool enabled) = 0;
  virtual void Focus() = 0;
};

// What a manager needs of the window that hosts it. The Win32 window implements it;
// tests may drive the manager with a host of their own.
class ManagerHost {
 public:
  virtual ~ManagerHost() = default;
  // Schedule a repaint of a client rectangle.
  virtual void InvalidateRect(const Rect& rect) = 0;
  // Start (or restart) the system timer with this key; OnTimer(key) on each expiry.
  virtual bool StartTimer(uintptr_t key, unsigned periodMs) = 0;
  virtual void StopTimer(uintptr_t key) = 0;
  // Arrange for DispatchQueued() to be called soon on the UI thread.
  virtual void WakeForQueuedNotify() = 0;
  virtual void CaptureMouse(bool capture) {}
  virtual uint32_t TickCount() { return 0; }
  // A native text field for an Edit control, or null to keep the text in the control.
  virtual std::unique_ptr<NativeTextField> CreateTextField(EditControl& edit) { return nullptr; }
  // The focus left the native text fields for a windowless control: the window itself
  // takes the system's keyboard focus back.
  virtual void TakeKeyboardFocus() {}
  // Tells assistive technology that something changed.
  virtual void OnAccessibilityEvent(AccEvent event, Control* control) {}
  // Extent of a text when no paint is in progress, in layout units.
  virtual Size MeasureText(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth);
};

// Window attributes of the layout's root element, in layout units.
struct WindowInfo {
  Size size;
  Rect caption;        // drag band: its bottom (and left/right when set) from the top edge
  Size roundCorner;
  Rect sizeBox;
  Size minInfo;
  Size maxInfo;
};

class ControlManager {
 public:
  ControlManager();
  ~ControlManager();
  ControlManager(const ControlManager&) = delete;
  ControlManager& operator=(const ControlManager&) = delete;

  void SetHost(ManagerHost* host) { m_Host = host; }
  ManagerHost* GetHost() const { return m_Host; }

  // Skin bytes by archive path (the window's archive or folder).
  using ResourceLoader = std::function<bool(const std::wstring& name, std::string* bytes)>;
  void SetResourceLoader(ResourceLoader loader);
  bool LoadResource(const std::wstring& name, std::string* bytes) const;
  ImageCache& Images() { return m_Images; }
  // The images of the window's scale (see ScaledCanvas).
  ScaledImageCache& ScaledImages() { return m_ScaledImages; }

  // The window's scale: its DPI / 96. The tree stays in layout units (96 DPI); the host
  // maps painting, input and native child windows with this. Changing it drops the
  // images of the old scale and lays the tree out again.
  void SetScale(const DpiScale& scale);
  const DpiScale& GetScale() const { return m_Scale; }

  // Root of the tree (owned). Attaching initialises every control (DoInit) and lays out.
  void AttachRoot(std::unique_ptr<Control> root);
  Control* GetRoot() const { return m_Root.get(); }
  Control* FindControl(const std::wstring& name) const;
  Control* FindControlAt(Point pt) const;

  // Window attributes and other root attributes ("custom attributes") of the layout.
  WindowInfo& Window() { return m_Window; }
  const WindowInfo& Window() const { return m_Window; }
  void SetCustomAttribute(const std::wstring& name, const std::wstring& value);
  // Null when the layout does not have the attribute (names compared without case).
  const std::wstring* FindCustomAttribute(const std::wstring& name) const;
  std::wstring GetCustomAttribute(const std::wstring& name) const;

  // Fonts by id; index -1 or an unknown id gives the default font.
  void AddFont(const FontInfo& font, bool isDefault);
  const FontInfo& GetFont(int id) const;
  // Extent of a text in a font and text style (for fitting labels to their text).
  Size MeasureText(const std::wstring& text, int fontId, unsigned style, int maxWidth = 0);

  // Layout and painting.
  void SetClientSize(Size size);
  Size GetClientSize() const { return m_ClientSize; }
  void NeedUpdate();                 // the next paint (or Layout) lays the tree out again
  bool IsUpdateNeeded() const { return m_UpdateNeeded; }
  void Layout();                     // lays out now when needed
  // Moves, shows and hides the native fields of Edit controls to match the tree.
  void SyncNativeFields();
  void Invalidate(const Rect& rect);
  void Paint(Canvas& canvas, const Rect& paintRect);

  // Input, in client coordinates. The key handlers return true when a focused control
  // took the key.
  void OnMouseMove(Point pt, uint32_t time);
  void OnMouseLeave();
  void OnButtonDown(Point pt, uint32_t time);
  void OnButtonUp(Point pt, uint32_t time);
  void OnDoubleClick(Point pt, uint32_t time);
  bool OnKeyDown(wchar_t key, uint32_t time);
  // A key press before the window's own key handling: true when the control with an open
  // popup, or else the focused control, wants the key (Control::WantsKey) and took it.
  bool OnWantedKey(wchar_t key, unsigned modifiers, uint32_t time);
  bool OnChar(wchar_t ch, uint32_t time);
  Control* GetHot() const { return m_Hot; }
  Control* GetPushed() const { return m_Pushed; }
  Control* GetFocus() const { return m_Focus; }
  void SetFocus(Control* control);

  // Keyboard focus order: the controls the keyboard can reach (buttons, links, check
  // boxes, edits, combos that are visible, enabled and keyboard-enabled) by ascending
  // tabindex, equal ones in layout order; within: only that subtree.
  static bool IsFocusable(Control* control);
  std::vector<Control*> FocusOrder(Control* within = nullptr) const;
  // Tab (forward) and Shift+Tab; wraps around. False when nothing can take the focus.
  bool MoveFocus(bool forward);
  // A key press that moves or uses the focus: Tab / Shift+Tab, and Space or Enter on a
  // focused button, link or check box (the same as a click). Repeats of Space and Enter
  // held down do not click again. True when the key was used.
  bool OnFocusKey(wchar_t key, bool shift, bool repeat);
  // A tab layout showed a new page. When a control had the focus before and it is hidden
  // now, the focus goes to the page's first control, else to the window's first; without
  // a focus before there is none after either.
  void OnPageShown(Control* page, bool hadFocus);
  // The focus mark shows once Tab is used to move the focus, as the system's dialogs
  // show it on keyboard navigation (the window system's UI state); typing, Escape or
  // Enter alone leave it hidden.
  bool IsFocusMarkShown() const { return m_FocusMarkShown; }
  void ShowFocusMark(bool show);
  // Colour of the focus ring: the layout's "focuscolor" window attribute or a dark
  // blue that keeps 6:1 contrast on the skin's white and pale backgrounds.
  Color FocusColor() const;
  void NotifyAccessibility(AccEvent event, Control* control);

  // The one control whose popup (a drop-down list) is open over the tree, or null. While
  // one is open it is painted over everything, hit tests inside it find its control, and
  // every mouse event goes to that control, which closes it on a press outside. Opening
  // another closes the first.
  void SetPopup(Control* control);
  Control* GetPopup() const { return m_Popup; }
  // Closes the open popup without a choice (the window lost the focus, a page switch).
  void ClosePopup();

  // Notifications. Listeners receive them in the order added.
  void AddNotifier(NotifyListener* listener);
  void RemoveNotifier(NotifyListener* listener);
  // Sends at once (handled before the call returns) or queued for DispatchQueued. The
  // message carries the time and the point of the last mouse event.
  void SendNotify(Control* sender, const std::wstring& type, uintptr_t wParam = 0, intptr_t lParam = 0,
                  bool async = false);
  void SendNotify(NotifyMsg& msg, bool async = false);
  void DispatchQueued();

  // Control timers: one system timer per (control, id).
  bool SetTimer(Control* control, unsigned id, unsigned periodMs);
  bool KillTimer(Control* control, unsigned id);
  void KillTimers(Control* control);
  bool HasTimer(Control* control, unsigned id) const;
  // The host's timer with this key expired.
  void OnTimer(uintptr_t key);

  // A control leaves the tree: forget every pointer to it.
  void ReapControl(Control* control);

 private:
  struct TimerEntry {
    Control* control;
    unsigned id;
    unsigned periodMs;
  };

  ManagerHost* m_Host = nullptr;
  ResourceLoader m_Loader;
  ImageCache m_Images;
  ScaledImageCache m_ScaledImages;
  DpiScale m_Scale;
  std::unique_ptr<Control> m_Root;
  WindowInfo m_Window;
  std::map<std::wstring, std::wstring> m_Custom;  // lower-cased name -> value
  std::map<int, FontInfo> m_Fonts;
  FontInfo m_DefaultFont;
  Size m_ClientSize;
  bool m_UpdateNeeded = true;
  Control* m_Hot = nullptr;
  Control* m_Pushed = nullptr;
  Control* m_Focus = nullptr;
  Control* m_Popup = nullptr;
  bool m_FocusMarkShown = false;
  Point m_LastMouse;  // where the last mouse event happened, for notifications
  std::vector<NotifyListener*> m_Notifiers;
  std::deque<NotifyMsg> m_Queue;
  std::map<uintptr_t, TimerEntry> m_Timers;
  uintptr_t m_NextTimerKey = 1;
};

}  // namespace zvui

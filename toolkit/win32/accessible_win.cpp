#include "toolkit/win32/accessible_win.h"

#include <string>
#include <vector>

#include "base/system.h"
#include "toolkit/core/accessibility.h"

namespace zvui {

namespace {

// oleacc.dll and oleaut32.dll are not imported: they are resolved from the system folder
// on first use, so the program starts without them and no other folder can supply them.
template <class Fn>
Fn OleAccFunction(const char* name) {
  static const HMODULE module = static_cast<HMODULE>(Utils::LoadSystemLibrary(L"oleacc.dll"));
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

BSTR AllocString(const std::wstring& text) {
  using Alloc = BSTR(WINAPI*)(const OLECHAR*, UINT);
  static const Alloc alloc = reinterpret_cast<Alloc>(Utils::SystemFunction(L"oleaut32.dll", "SysAllocStringLen"));
  return alloc ? alloc(text.data(), static_cast<UINT>(text.size())) : nullptr;
}

// The interface's id, kept here so that nothing links the accessibility library.
const IID kIIDAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

void ClearVariant(VARIANT* v) {
  ZeroMemory(v, sizeof *v);
  v->vt = VT_EMPTY;
}

LONG RoleCode(AccRole role) {
  switch (role) {
    case AccRole::PushButton: return ROLE_SYSTEM_PUSHBUTTON;
    case AccRole::CheckButton: return ROLE_SYSTEM_CHECKBUTTON;
    case AccRole::Link: return ROLE_SYSTEM_LINK;
    case AccRole::StaticText: return ROLE_SYSTEM_STATICTEXT;
    case AccRole::EditableText: return ROLE_SYSTEM_TEXT;
    case AccRole::ProgressBar: return ROLE_SYSTEM_PROGRESSBAR;
    case AccRole::Graphic: return ROLE_SYSTEM_GRAPHIC;
    case AccRole::ComboBox: return ROLE_SYSTEM_COMBOBOX;
    case AccRole::ListItem: return ROLE_SYSTEM_LISTITEM;
  }
  return ROLE_SYSTEM_CLIENT;
}

LONG StateCode(unsigned state) {
  LONG s = 0;
  if (state & kAccFocused) s |= STATE_SYSTEM_FOCUSED;
  if (state & kAccFocusable) s |= STATE_SYSTEM_FOCUSABLE;
  if (state & kAccChecked) s |= STATE_SYSTEM_CHECKED;
  if (state & kAccUnavailable) s |= STATE_SYSTEM_UNAVAILABLE;
  if (state & kAccInvisible) s |= STATE_SYSTEM_INVISIBLE;
  if (state & kAccCollapsed) s |= STATE_SYSTEM_COLLAPSED;
  if (state & kAccExpanded) s |= STATE_SYSTEM_EXPANDED;
  if (state & kAccSelectable) s |= STATE_SYSTEM_SELECTABLE;
  if (state & kAccSelected) s |= STATE_SYSTEM_SELECTED;
  return s;
}

HRESULT ReturnString(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = AllocString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

class WindowAccessible : public IAccessible {
 public:
  WindowAccessible(HWND wnd, ControlManager* manager) : m_Wnd(wnd), m_Manager(manager) {}
  void Disconnect() {
    m_Wnd = nullptr;
    m_Manager = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kIIDAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_Refs)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG n = InterlockedDecrement(&m_Refs);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  // IDispatch: clients use the interface's methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!m_Wnd) return CO_E_OBJNOTCONNECTED;
    using CreateStd = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
    auto create = OleAccFunction<CreateStd>("CreateStdAccessibleObject");
    if (!create) return S_FALSE;
    return create(m_Wnd, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!m_Manager) return CO_E_OBJNOTCONNECTED;
    *count = static_cast<LONG>(AccessibleItems(*m_Manager).size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (FAILED(hr)) return hr;
    return hr == S_OK ? E_INVALIDARG : S_FALSE;  // the children are simple elements
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (hr == S_OK) return ReturnString(WindowText(), name);
    if (FAILED(hr)) return hr;
    return ReturnString(item.name, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (hr == S_OK) return ReturnString(std::wstring(), value);
    if (FAILED(hr)) return hr;
    return ReturnString(item.value, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override { return NoString(child, out); }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    ClearVariant(role);
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (FAILED(hr)) return hr;
    role->vt = VT_I4;
    role->lVal = hr == S_OK ? ROLE_SYSTEM_CLIENT : RoleCode(item.role);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    ClearVariant(state);
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (FAILED(hr)) return hr;
    state->vt = VT_I4;
    if (hr == S_OK) {
      state->lVal = STATE_SYSTEM_FOCUSABLE;
      if (GetFocus() == m_Wnd && !m_Manager->GetFocus()) state->lVal |= STATE_SYSTEM_FOCUSED;
    } else {
      state->lVal = StateCode(item.state);
      // Focused for a reader only while the window has the system's focus too.
      const HWND focus = GetFocus();
      if (focus != m_Wnd && !IsChild(m_Wnd, focus)) state->lVal &= ~STATE_SYSTEM_FOCUSED;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override { return NoString(child, out); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    AccItem item;
    const HRESULT hr = Find(child, &item);
    return FAILED(hr) ? hr : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override { return NoString(child, out); }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    if (!out) return E_POINTER;
    ClearVariant(out);
    if (!m_Manager) return CO_E_OBJNOTCONNECTED;
    const HWND focus = GetFocus();
    if (focus != m_Wnd && !IsChild(m_Wnd, focus)) return S_FALSE;
    const int id = AccessibleFocusId(*m_Manager);
    out->vt = VT_I4;
    out->lVal = id > 0 ? id : CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    if (!out) return E_POINTER;
    ClearVariant(out);
    return m_Manager ? S_FALSE : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (hr == S_OK) return ReturnString(std::wstring(), out);
    if (FAILED(hr)) return hr;
    return ReturnString(item.action, out);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (FAILED(hr)) return hr;
    if (hr == S_OK || !(flags & SELFLAG_TAKEFOCUS) || !ControlManager::IsFocusable(item.control)) return E_INVALIDARG;
    item.control->SetFocus();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* cx, long* cy, VARIANT child) override {
    if (!x || !y || !cx || !cy) return E_POINTER;
    *x = *y = *cx = *cy = 0;
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (FAILED(hr)) return hr;
    // The items are in layout units; readers want screen pixels.
    const Rect device = m_Manager->GetScale().ToDevice(item.rect);
    RECT rc = {device.left, device.top, device.right, device.bottom};
    if (hr == S_OK) GetClientRect(m_Wnd, &rc);
    POINT origin = {rc.left, rc.top};
    ClientToScreen(m_Wnd, &origin);
    *x = origin.x;
    *y = origin.y;
    *cx = rc.right - rc.left;
    *cy = rc.bottom - rc.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    ClearVariant(end);
    AccItem item;
    const HRESULT hr = Find(start, &item);
    if (FAILED(hr)) return hr;
    const LONG count = static_cast<LONG>(AccessibleItems(*m_Manager).size());
    const LONG from = hr == S_OK ? 0 : start.lVal;
    LONG to = 0;
    if (hr == S_OK && dir == NAVDIR_FIRSTCHILD) to = 1;
    else if (hr == S_OK && dir == NAVDIR_LASTCHILD) to = count;
    else if (hr != S_OK && (dir == NAVDIR_NEXT || dir == NAVDIR_DOWN || dir == NAVDIR_RIGHT)) to = from + 1;
    else if (hr != S_OK && (dir == NAVDIR_PREVIOUS || dir == NAVDIR_UP || dir == NAVDIR_LEFT)) to = from - 1;
    if (to < 1 || to > count) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
    if (!out) return E_POINTER;
    ClearVariant(out);
    if (!m_Manager) return CO_E_OBJNOTCONNECTED;
    POINT pt = {x, y};
    ScreenToClient(m_Wnd, &pt);
    RECT client;
    GetClientRect(m_Wnd, &client);
    if (!PtInRect(&client, pt)) return S_FALSE;
    const std::vector<AccItem> items = AccessibleItems(*m_Manager);
    const Point at = m_Manager->GetScale().ToLayout(Point{pt.x, pt.y});
    out->vt = VT_I4;
    out->lVal = CHILDID_SELF;
    // Later items are drawn over earlier ones.
    for (size_t i = items.size(); i-- > 0;) {
      if (items[i].rect.Contains(at)) {
        out->lVal = static_cast<LONG>(i) + 1;
        break;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    AccItem item;
    const HRESULT hr = Find(child, &item);
    if (FAILED(hr)) return hr;
    if (hr == S_OK || item.action.empty()) return DISP_E_MEMBERNOTFOUND;
    // Asynchronous, as a click is: the action may open a modal dialog, and the reader's
    // call must not wait for it to close.
    if (!PostMessageW(m_Wnd, DefaultActionMessage(), static_cast<WPARAM>(child.lVal), 0)) return E_FAIL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  static UINT DefaultActionMessage() {
    static const UINT id = RegisterWindowMessageW(L"zvui.AccessibleDefaultAction");
    return id;
  }

 private:
  // S_OK: the window itself; S_FALSE: a child, described in item; else an error.
  HRESULT Find(const VARIANT& child, AccItem* item) {
    if (!m_Manager || !m_Wnd) return CO_E_OBJNOTCONNECTED;
    if (child.vt != VT_I4) return E_INVALIDARG;
    if (child.lVal == CHILDID_SELF) return S_OK;
    const std::vector<AccItem> items = AccessibleItems(*m_Manager);
    if (child.lVal < 1 || child.lVal > static_cast<LONG>(items.size())) return E_INVALIDARG;
    *item = items[static_cast<size_t>(child.lVal) - 1];
    return S_FALSE;
  }
  HRESULT NoString(const VARIANT& child, BSTR* out) {
    if (out) *out = nullptr;
    AccItem item;
    const HRESULT hr = Find(child, &item);
    return FAILED(hr) ? hr : S_FALSE;
  }
  std::wstring WindowText() const {
    const int n = GetWindowTextLengthW(m_Wnd);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(m_Wnd, &text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
  }

  LONG m_Refs = 1;
  HWND m_Wnd;
  ControlManager* m_Manager;
};

WindowAccessible* CreateWindowAccessible(HWND wnd, ControlManager* manager) {
  return new WindowAccessible(wnd, manager);
}

void DisconnectWindowAccessible(WindowAccessible* object) {
  if (object) object->Disconnect();
}

void ReleaseWindowAccessible(WindowAccessible* object) {
  if (object) object->Release();
}

LRESULT AccessibleResult(WindowAccessible* object, WPARAM wParam) {
  using Lresult = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  static const Lresult lresult = OleAccFunction<Lresult>("LresultFromObject");
  if (!object || !lresult) return 0;
  const LRESULT r = lresult(kIIDAccessible, wParam, static_cast<IAccessible*>(object));
  return r < 0 ? 0 : r;
}

UINT AccessibleDefaultActionMessage() { return WindowAccessible::DefaultActionMessage(); }

void NotifyAccessibleEvent(HWND wnd, const ControlManager& manager, AccEvent event, Control* control) {
  if (!wnd) return;
  const LONG id = AccessibleChildId(manager, control);
  switch (event) {
    case AccEvent::Focus: {
      // In an open list the reader follows its hot entry.
      const LONG focus = control && control == manager.GetFocus() ? AccessibleFocusId(manager) : id;
      if (focus > 0) NotifyWinEvent(EVENT_OBJECT_FOCUS, wnd, OBJID_CLIENT, focus);
      break;
    }
    case AccEvent::StateChange:
      if (id > 0) NotifyWinEvent(EVENT_OBJECT_STATECHANGE, wnd, OBJID_CLIENT, id);
      break;
    case AccEvent::Reorder:
      NotifyWinEvent(EVENT_OBJECT_REORDER, wnd, OBJID_CLIENT, CHILDID_SELF);
      break;
    case AccEvent::NameChange:
      if (id > 0) NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, wnd, OBJID_CLIENT, id);
      break;
    case AccEvent::ValueChange:
      if (id > 0) NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, wnd, OBJID_CLIENT, id);
      break;
  }
}

}  // namespace zvui

/*
 * Implements a frameless window over the Win32 API: one shared window procedure finds the object
 * behind each HWND and passes its messages to HandleMessage. During WM_CREATE the skin is opened,
 * from plain files or from an archive cached for the whole process, and its layout becomes the
 * control tree in m_Manager. After that, input is converted from device pixels to layout units and
 * given to the manager, while the manager reaches timers, mouse capture, repaints and native edit
 * fields through the Host. Keys of child windows reach MessageFilter only if the message loop
 * calls the static TranslateMessage first, as ShowModal and MessageLoop do. The scale must be set
 * before any size or point is converted, since window size, hit tests and painting all depend on
 * it.
 */
#include "toolkit/win32/skin_window.h"

#include <windowsx.h>

#include <future>
#include <map>

#include "toolkit/core/accessibility.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/scaled_canvas.h"
#include "toolkit/markup/markup_loader.h"
#include "toolkit/win32/accessible_win.h"
#include "toolkit/win32/dpi_win.h"
#include "toolkit/win32/gdi_canvas.h"
#include "toolkit/win32/toolkit_win.h"
#include "base/log.h"

namespace zvui {

namespace {

// Names the window property that leads from an HWND to its SkinWindow. Code that starts from an
// arbitrary handle (the owner in OnCreate, the root window in TranslateMessage) looks for this
// property, because GWLP_USERDATA of some other kind of window could hold anything.
const wchar_t kWindowProp[] = L"zvui.SkinWindow";

// Asks the window to deliver queued notifications.
UINT DispatchMessageId() {
  // The system gives out this id at run time, so it cannot be a case label; HandleMessage compares
  // it in the default branch of its second switch.
  static const UINT id = RegisterWindowMessageW(L"zvui.DispatchQueuedNotify");
  return id;
}

// Skin archives by source, shared by all windows of the process.
std::map<std::wstring, std::shared_ptr<const ResourceArchive>>& ArchiveCache() {
  // Entries are added by LoadSkin and not removed in this code, so an archive opened once serves
  // later windows with the same key without being read again.
  static std::map<std::wstring, std::shared_ptr<const ResourceArchive>> cache;
  return cache;
}

// Id 7 gives "resource:7". PrepareResourceArchive and LoadSkin both build the key here; if they
// differed, a prepared archive would not be found.
std::wstring ModuleArchiveKey(int id) { return L"resource:" + std::to_wstring(id); }

// Returns null when the bytes do not open as an archive. It also runs on the worker thread of
// PrepareResourceArchive, so it must stay away from the two maps, which have no lock.
std::shared_ptr<ResourceArchive> OpenModuleArchive(HINSTANCE module, int id) {
  auto archive = std::make_shared<ResourceArchive>();
  const std::string bytes = LoadModuleResource(module, L"ZIPRES", id);
  return archive->Open(bytes.data(), bytes.size()) ? archive : nullptr;
}

// Archives that PrepareResourceArchive is unpacking, by ArchiveCache's key. Used on the
// UI thread only; a future never taken waits for its worker when the process ends.
std::map<std::wstring, std::future<std::shared_ptr<ResourceArchive>>>& PreparedArchives() {
  static std::map<std::wstring, std::future<std::shared_ptr<ResourceArchive>>> prepared;
  return prepared;
}

// Returns null when nothing was prepared under the key or when the preparation failed. If the
// worker is still unpacking, get() blocks until it is done. A future can be read only once, so its
// entry is erased right after.
std::shared_ptr<ResourceArchive> TakePreparedArchive(const std::wstring& key) {
  auto& prepared = PreparedArchives();
  auto it = prepared.find(key);
  if (it == prepared.end()) return nullptr;
  std::shared_ptr<ResourceArchive> archive = it->second.get();
  prepared.erase(it);
  return archive;
}

// The ok flag tells an empty file from one that could not be opened, since both return an empty
// string.
std::string ReadWholeFile(const std::wstring& path, bool* ok) {
  *ok = false;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
  CloseHandle(f);
  *ok = true;
  return bytes;
}

// Color holds alpha, red, green and blue from the top byte down, while a COLORREF has red in its
// lowest byte and no alpha: 0xFF112233 becomes 0x00332211.
COLORREF ToColorRef(Color c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// The native edit window over an Edit control. It lives in device pixels: its place
// and font follow the window's scale.
class NativeEdit : public NativeTextField {
 public:
  // Password and read-only are read from the control once, here. The window starts hidden and with
  // no size; Update places and shows it.
  NativeEdit(HWND parent, EditControl& edit, ControlManager& manager, GdiResources& resources)
      : m_Edit(edit), m_Manager(manager), m_Resources(resources) {
    DWORD style = WS_CHILD | ES_AUTOHSCROLL | ES_LEFT;
    if (edit.IsPassword()) style |= ES_PASSWORD;
    if (edit.IsReadOnly()) style |= ES_READONLY;
    // As a child of the skin window, the edit sends its WM_COMMAND and WM_CTLCOLOR messages to
    // SkinWindow::HandleMessage.
    m_Wnd = CreateWindowExW(0, L"EDIT", L"", style, 0, 0, 0, 0, parent, nullptr, GetInstance(), nullptr);
    if (m_Wnd) {
      UpdateFont();
      // This limits what the user can enter; text set through SetText is not cut by it.
      SendMessageW(m_Wnd, EM_LIMITTEXT, edit.GetMaxChar(), 0);
      SendMessageW(m_Wnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
      // Leads from the native handle back to the control. HandleMessage reads it to move the
      // tree's focus and to pick the field's colours.
      SetPropW(m_Wnd, L"zvui.Edit", &edit);
    }
  }
  // When the parent window is destroyed first, the system has already destroyed this child, so the
  // handle is checked before use.
  ~NativeEdit() override {
    if (m_Wnd && IsWindow(m_Wnd)) DestroyWindow(m_Wnd);
  }
  void SetText(const std::wstring& text) override {
    if (m_Wnd) SetWindowTextW(m_Wnd, text.c_str());
  }
  std::wstring GetText() const override {
    if (!m_Wnd) return std::wstring();
    const int n = GetWindowTextLengthW(m_Wnd);
    // GetWindowTextW also writes a terminating null, so the buffer is one character longer than
    // the text and is cut back afterwards: "abc" needs 4 characters and ends as 3.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(m_Wnd, &text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
  }
  // Takes a rectangle in layout units. The font is refreshed first because the height computed
  // below depends on m_FontHeight, which changes with the scale.
  void Update(const Rect& layoutRect, bool visible, bool enabled) override {
    if (!m_Wnd) return;
    UpdateFont();
    const Rect rect = m_Manager.GetScale().ToDevice(layoutRect);
    // A single-line edit draws at its top: centre a box of one text line in the area.
    const int h = std::min(rect.Height(), m_FontHeight + m_Manager.GetScale().ToDevice(4));
    // At 100% with a font size of 14 and an area 30 pixels high, h is min(30, 14 + 4) = 18 and the
    // edit starts 6 pixels below the area's top. An area lower than the text box is filled
    // completely.
    const int top = rect.top + (rect.Height() - h) / 2;
    SetWindowPos(m_Wnd, nullptr, rect.left, top, rect.Width(), h,
                 SWP_NOZORDER | SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    EnableWindow(m_Wnd, enabled);
  }
  void Focus() override {
    if (m_Wnd) ::SetFocus(m_Wnd);
  }

 private:
  // The control's font at the window's scale; a new scale gives the field a new font.
  void UpdateFont() {
    const FontInfo font = m_Manager.GetScale().ToDevice(m_Manager.GetFont(m_Edit.GetFont()));
    HFONT f = m_Resources.Font(font);
    // Update comes through here each time, so an unchanged font handle returns early and the edit
    // is not sent WM_SETFONT again.
    if (f == m_Font) return;
    m_Font = f;
    m_FontHeight = font.size;
    SendMessageW(m_Wnd, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  }

  HWND m_Wnd = nullptr;
  EditControl& m_Edit;
  ControlManager& m_Manager;
  GdiResources& m_Resources;
  // Obtained from m_Resources and not deleted by this class.
  HFONT m_Font = nullptr;
  // In device pixels, like the rectangle Update passes to SetWindowPos.
  int m_FontHeight = 0;
};

}  // namespace

// The manager's view of the window.
class SkinWindow::Host : public ManagerHost {
 public:
  explicit Host(SkinWindow& owner) : m_Owner(owner) {}
  void InvalidateRect(const Rect& rect) override {
    // The manager outlives the native window: m_Wnd is null before WM_NCCREATE and after
    // WM_NCDESTROY. Host methods that need the window then do nothing or report failure.
    if (!m_Owner.m_Wnd) return;
    const Rect device = m_Owner.m_Manager.GetScale().CoverToDevice(rect);
    RECT rc = {device.left, device.top, device.right, device.bottom};
    ::InvalidateRect(m_Owner.m_Wnd, &rc, FALSE);
  }
  // The key doubles as the Win32 timer id and comes back as wParam of WM_TIMER, which
  // HandleMessage gives to the manager's OnTimer. Starting a key that is already running replaces
  // its period.
  bool StartTimer(uintptr_t key, unsigned periodMs) override {
    return m_Owner.m_Wnd && ::SetTimer(m_Owner.m_Wnd, key, periodMs, nullptr) != 0;
  }
  void StopTimer(uintptr_t key) override {
    if (m_Owner.m_Wnd) ::KillTimer(m_Owner.m_Wnd, key);
  }
  // The message is posted, not sent, so queued notifications are delivered from the message loop
  // after the current handler has returned.
  void WakeForQueuedNotify() override {
    if (m_Owner.m_Wnd) ::PostMessageW(m_Owner.m_Wnd, DispatchMessageId(), 0, 0);
  }
  void CaptureMouse(bool capture) override {
    if (!m_Owner.m_Wnd) return;
    // Capture is released only while this window holds it; otherwise the call would take it from
    // another window of the thread.
    if (capture) ::SetCapture(m_Owner.m_Wnd);
    else if (::GetCapture() == m_Owner.m_Wnd) ::ReleaseCapture();
  }
  uint32_t TickCount() override { return ::GetTickCount(); }
  void TakeKeyboardFocus() override {
    // Only from our own edit field: taking the focus from elsewhere would activate us.
    HWND focus = ::GetFocus();
    if (m_Owner.m_Wnd && focus && focus != m_Owner.m_Wnd && IsChild(m_Owner.m_Wnd, focus)) ::SetFocus(m_Owner.m_Wnd);
  }
  void OnAccessibilityEvent(AccEvent event, Control* control) override {
    if (m_Owner.m_Wnd) NotifyAccessibleEvent(m_Owner.m_Wnd, m_Owner.m_Manager, event, control);
  }
  std::unique_ptr<NativeTextField> CreateTextField(EditControl& edit) override {
    if (!m_Owner.m_Wnd) return nullptr;
    return std::make_unique<NativeEdit>(m_Owner.m_Wnd, edit, m_Owner.m_Manager, resources);
  }
  Size MeasureText(const std::wstring& text, const FontInfo& font, unsigned style, int maxWidth) override {
    return MeasureTextScaled(
        m_Owner.m_Manager.GetScale(),
        [this](const std::wstring& t, const FontInfo& f, unsigned s, int w) { return resources.MeasureText(t, f, s, w); },
        text, font, style, maxWidth);
  }

  GdiResources resources;
  BackBuffer buffer;
  // One brush per colour. WM_CTLCOLOREDIT hands a brush to the system without giving up ownership,
  // so it has to stay valid after the message returns; the destructor deletes them all.
  std::map<COLORREF, HBRUSH> brushes;

  ~Host() override {
    for (auto& [c, b] : brushes) DeleteObject(b);
  }
  HBRUSH Brush(COLORREF c) {
    auto it = brushes.find(c);
    if (it != brushes.end()) return it->second;
    return brushes[c] = CreateSolidBrush(c);
  }

 private:
  SkinWindow& m_Owner;
};

// Starts opening a resource archive on a worker thread ahead of the window that needs it; LoadSkin
// later collects the result under the same key. Call it on the UI thread. It does nothing when the
// archive is cached or already being prepared.
void PrepareResourceArchive(HINSTANCE module, int id) {
  const std::wstring key = ModuleArchiveKey(id);
  if (ArchiveCache().count(key) || PreparedArchives().count(key)) return;
  // The caller goes on once the worker runs: a thread that has not begun yet waits for the
  // loader's lock, which the caller's next DLL loads would hold.
  std::promise<void> running;
  std::future<void> started = running.get_future();
  // The async policy is required: a deferred task would not start before get(), and the wait below
  // would never end. The promise can only be moved, and set_value changes it, so the lambda takes
  // it by move and is mutable. The map entry is written by the caller, not by the worker.
  PreparedArchives()[key] = std::async(std::launch::async, [module, id, running = std::move(running)]() mutable {
    running.set_value();
    return OpenModuleArchive(module, id);
  });
  started.wait();
}

// The Host only stores the reference here, so it may be made while later members of the window are
// not yet initialised.
SkinWindow::SkinWindow() : m_Host(std::make_unique<Host>(*this)) { m_Manager.SetHost(m_Host.get()); }

// After a normal close m_Wnd is already null and the first block is skipped. Otherwise the window
// is unlinked before DestroyWindow, so the messages that call sends go to DefWindowProcW and not
// to an object whose derived part is already gone. OnFinalMessage therefore does not run on this
// path.
SkinWindow::~SkinWindow() {
  if (m_Wnd && IsWindow(m_Wnd)) {
    SetWindowLongPtrW(m_Wnd, GWLP_USERDATA, 0);
    RemovePropW(m_Wnd, kWindowProp);
    DestroyWindow(m_Wnd);
  }
  // WM_DESTROY normally does this and clears the pointer; here it covers a window that was
  // unlinked above and never handled that message.
  DisconnectWindowAccessible(m_Accessible);
  ReleaseWindowAccessible(m_Accessible);
  m_Accessible = nullptr;
  // The tree goes before the host it reports to.
  m_Manager.AttachRoot(nullptr);
  m_Manager.SetHost(nullptr);
}

// The whole creation sequence, InitWindow included, runs inside this call. It returns null when
// the class cannot be registered or the window cannot be made, which includes a skin that fails to
// load.
HWND SkinWindow::Create(HWND owner, const wchar_t* caption, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        HMENU menu) {
  HINSTANCE instance = GetInstance();
  const wchar_t* className = GetWindowClassName();
  WNDCLASSEXW wc = {};
  // A class is registered by the first window that uses its name; later windows find it and skip
  // this block.
  if (!GetClassInfoExW(instance, className, &wc)) {
    wc.cbSize = sizeof(wc);
    // Without this style the system sends no WM_LBUTTONDBLCLK, and the manager's OnDoubleClick
    // would not be reached.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &SkinWindow::WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;  // every pixel is painted from the back buffer
    wc.lpszClassName = className;
    if (!RegisterClassExW(&wc)) {
      ZV_LOG(L"Failed to RegisterClassExW on class: %ls\r\n", className);
      return nullptr;
    }
  }
  // The object travels as the create parameter, which WndProc picks up at WM_NCCREATE.
  HWND wnd = CreateWindowExW(exStyle, className, caption, style, x, y, cx, cy, owner, menu, instance, this);
  if (!wnd) ZV_LOG(L"Failed to CreateWindowExW on class: %ls (%lu)\r\n", className, GetLastError());
  return wnd;
}

LRESULT CALLBACK SkinWindow::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  SkinWindow* self = nullptr;
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<SkinWindow*>(cs->lpCreateParams);
    // Set here and not from the result of CreateWindowExW, because OnCreate uses m_Wnd before that
    // call returns.
    self->m_Wnd = wnd;
    SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    SetPropW(wnd, kWindowProp, self);
  } else {
    self = reinterpret_cast<SkinWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  }
  // Some messages, such as a first WM_GETMINMAXINFO, arrive before WM_NCCREATE has linked the
  // object.
  if (!self) return DefWindowProcW(wnd, msg, wParam, lParam);
  // The last message a window gets. The object is unlinked and m_Wnd cleared before
  // OnFinalMessage, so a destructor run from there does not destroy the window again. Nothing
  // after that hook may touch self, which is why the result is kept in a local.
  if (msg == WM_NCDESTROY) {
    LRESULT r = self->HandleMessage(msg, wParam, lParam);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    RemovePropW(wnd, kWindowProp);
    self->m_Wnd = nullptr;
    self->OnFinalMessage(wnd);
    return r;
  }
  return self->HandleMessage(msg, wParam, lParam);
}

// Chooses where the manager reads resources from. It fails, and fills error, only when an archive
// cannot be opened; with plain files a missing file shows up later, when it is loaded.
bool SkinWindow::LoadSkin(std::wstring* error) {
  const int type = GetResourceType();
  m_SkinFolder = GetResourcePath() + GetSkinFolder();
  // File names are appended directly to the folder, so it must end in a separator: "C:\app\skin"
  // becomes "C:\app\skin\". An empty folder stays empty.
  if (!m_SkinFolder.empty() && m_SkinFolder.back() != L'\\' && m_SkinFolder.back() != L'/') m_SkinFolder += L'\\';
  if (type == kResourceZipResource || type == kResourceZip) {
    // For an archive file the key is also its full path, which OpenFile uses below.
    const std::wstring key =
        type == kResourceZipResource ? ModuleArchiveKey(GetResourceId()) : m_SkinFolder + GetZipFileName();
    auto& cache = ArchiveCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
      // Waits for a worker that is still unpacking. If its attempt failed, the result is null, the
      // cache stays without an entry and the archive is opened again below.
      if (auto prepared = TakePreparedArchive(key)) it = cache.emplace(key, std::move(prepared)).first;
    }
    if (it != cache.end()) {
      m_Archive = it->second;
    } else {
      std::shared_ptr<ResourceArchive> archive;
      if (type == kResourceZipResource) {
        archive = OpenModuleArchive(GetInstance(), GetResourceId());
      } else {
        archive = std::make_shared<ResourceArchive>();
        if (!archive->OpenFile(key)) archive.reset();
      }
      if (!archive) {
        *error = L"cannot open the skin archive " + key;
        return false;
      }
      // Only archives that opened are stored, so after a failure the next window tries again.
      cache[key] = archive;
      m_Archive = archive;
    }
    // The first archive loaded becomes the shared one; later windows with other skins do not
    // replace it.
    if (!GetSharedArchive()) SetSharedArchive(m_Archive);
    std::shared_ptr<const ResourceArchive> archive = m_Archive;
    // The loader holds its own reference to the archive and does not depend on this window's
    // members.
    m_Manager.SetResourceLoader([archive](const std::wstring& name, std::string* bytes) {
      const std::string* found = archive->Find(name);
      if (!found) return false;
      *bytes = *found;
      return true;
    });
  } else {
    const std::wstring folder = m_SkinFolder;
    m_Manager.SetResourceLoader([folder](const std::wstring& name, std::string* bytes) {
      bool ok = false;
      *bytes = ReadWholeFile(folder + name, &ok);
      return ok;
    });
  }
  return true;
}

// Returning -1 makes the system destroy the window, so CreateWindowExW returns null. The order
// matters: the layout supplies the size, the scale converts it to pixels, and the tree is attached
// once the client size is known, so InitWindow finds a complete tree.
LRESULT SkinWindow::OnCreate() {
  std::wstring error;
  std::string layout;
  if (!LoadSkin(&error) || !m_Manager.LoadResource(GetSkinFile(), &layout)) {
    // An empty error here means LoadSkin succeeded and it was the layout file that could not be
    // read.
    if (error.empty()) error = L"the skin has no layout " + GetSkinFile();
    ZV_LOG(L"Failed to load the skin of %ls: %ls\r\n", GetWindowClassName(), error.c_str());
    return -1;
  }
  auto root = LoadMarkup(layout, m_Manager, [this](const std::wstring& name) { return CreateControl(name); }, &error);
  if (!root) {
    ZV_LOG(L"Failed to build %ls: %ls\r\n", GetSkinFile().c_str(), error.c_str());
    return -1;
  }
  m_Manager.AddNotifier(this);
  // A dialog opens at its owner's scale, as it is centred on it: the scale an owner of
  // ours shows (its WM_DPICHANGED set it), else the owner's DPI. A window without an
  // owner takes the DPI of the monitor it opens on.
  HWND owner = GetWindow(m_Wnd, GW_OWNER);
  auto* ownerWindow = owner ? static_cast<SkinWindow*>(GetPropW(owner, kWindowProp)) : nullptr;
  m_Manager.SetScale(ownerWindow ? ownerWindow->m_Manager.GetScale() : DpiScale(WindowDpi(owner ? owner : m_Wnd)));
  // A layout size of 400 x 300 at 144 DPI gives 600 x 450 pixels. If either side is not positive,
  // the window keeps the size passed to Create.
  const Size size = m_Manager.GetScale().ToDevice(m_Manager.Window().size);
  if (size.cx > 0 && size.cy > 0) {
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, and HandleMessage's answer to it
    // turns the whole window into client area.
    SetWindowPos(m_Wnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  RECT rc;
  GetClientRect(m_Wnd, &rc);
  // Set explicitly, because no WM_SIZE arrives when the window already had this size.
  m_Manager.SetClientSize(m_Manager.GetScale().ToLayout(Size{rc.right - rc.left, rc.bottom - rc.top}));
  m_Manager.AttachRoot(std::move(root));
  ApplyRoundCorner();
  InitWindow();
  // Queued with async set, so that it is delivered after InitWindow and not from within it.
  m_Manager.SendNotify(m_Manager.GetRoot(), L"windowinit", 0, 0, true);
  return 0;
}

// Needs the scale and the window's final pixel size, so it runs again after each size or DPI
// change. A maximised window, or a layout without a corner size, gets no new region.
void SkinWindow::ApplyRoundCorner() {
  const Size round = m_Manager.GetScale().ToDevice(m_Manager.Window().roundCorner);
  if (!m_Wnd || (round.cx <= 0 && round.cy <= 0) || IsZoomed(m_Wnd)) return;
  RECT rc;
  GetWindowRect(m_Wnd, &rc);
  // The region leaves out its right and bottom edges, hence the + 1: a 600 x 450 window passes 601
  // and 451. The last two values are the width and height of the corner ellipse, not its radius.
  HRGN rgn = CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, round.cx, round.cy);
  SetWindowRgn(m_Wnd, rgn, TRUE);  // the system owns the region now
}

// Answers only HTCAPTION or HTCLIENT, so the window's edges offer no resizing by mouse.
LRESULT SkinWindow::OnNcHitTest(LPARAM lParam) {
  // An open list closes on a press anywhere in the window, the caption band too.
  if (m_Manager.GetPopup()) return HTCLIENT;
  // Screen coordinates are negative on a monitor left of or above the primary one, so they are
  // read with the signed macros.
  POINT device = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(m_Wnd, &device);
  const Point pt = m_Manager.GetScale().ToLayout(Point{device.x, device.y});
  const Size client = m_Manager.GetClientSize();
  const Rect& cap = m_Manager.Window().caption;
  // The caption's right value is a margin from the client's right edge, while bottom is a position
  // from the top. With left 0, top 0, right 100, bottom 32 and a client width of 400, the band
  // covers x 0 to 299 and y 0 to 31.
  if (pt.x >= cap.left && pt.x < client.cx - cap.right && pt.y >= cap.top && pt.y < cap.bottom) {
    Control* hit = m_Manager.FindControlAt(pt);
    // A disabled button inside the band does not count as interactive, so pressing it drags the
    // window.
    const bool interactive = hit && hit->IsEnabled() &&
                             (hit->GetInterface(L"Button") || hit->GetInterface(L"Edit") || hit->GetInterface(L"Combo"));
    if (!interactive) return HTCAPTION;
  }
  return HTCLIENT;
}

void SkinWindow::OnPaint() {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint must run even when nothing is drawn: they validate the update region,
  // and without them WM_PAINT would keep coming.
  HDC dc = BeginPaint(m_Wnd, &ps);
  RECT client;
  GetClientRect(m_Wnd, &client);
  const Rect paint(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
  // Paint into the back buffer and copy once, so nothing flickers.
  if (!paint.IsEmpty() && m_Host->buffer.Ensure(client.right, client.bottom)) {
    HDC mem = m_Host->buffer.DC();
    {
      GdiCanvas device(mem, m_Host->resources);
      device.PushClip(paint);
      // Areas that no control paints would otherwise show whatever the buffer held before.
      device.FillRect(paint, 0xFFFFFFFF);
      ScaledCanvas canvas(device, m_Manager.GetScale(), &m_Manager.ScaledImages());
      m_Manager.Paint(canvas, m_Manager.GetScale().CoverToLayout(paint));
      device.PopClip();
    }
    BitBlt(dc, paint.left, paint.top, paint.Width(), paint.Height(), mem, paint.left, paint.top, SRCCOPY);
  }
  EndPaint(m_Wnd, &ps);
}

// An override that does not call this base method has to handle "click" itself, or OnClick and its
// standard buttons stop working.
void SkinWindow::Notify(NotifyMsg& msg) {
  if (msg.type == L"click") OnClick(msg);
}

// The size commands are sent as WM_SYSCOMMAND to the window itself, so OnSysCommand can still
// intercept them before the system acts.
void SkinWindow::OnClick(NotifyMsg& msg) {
  if (!msg.sender) return;
  const std::wstring& name = msg.sender->GetName();
  if (name == L"closebtn") Close(IDCANCEL);
  else if (name == L"minbtn") SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  else if (name == L"maxbtn") SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  else if (name == L"restorebtn") SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

LRESULT SkinWindow::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT SkinWindow::OnSysCommand(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

// Reached in two ways: from HandleMessage for the window's own keys, and from the static
// TranslateMessage for keys of its child windows. Leaving handled false lets the key go on to its
// normal target.
LRESULT SkinWindow::MessageFilter(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (msg == WM_CHAR) {
    // The character of a key used here must not reach the edit field (a tab, a beep).
    if (m_SwallowChar && static_cast<wchar_t>(wParam) == m_SwallowChar) {
      m_SwallowChar = 0;
      handled = true;
    }
    return 0;
  }
  if (msg != WM_KEYDOWN) return 0;
  // Each new key press clears the stored character, so one whose WM_CHAR never came cannot swallow
  // a later, unrelated character.
  m_SwallowChar = 0;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
  // Bit 30 of lParam is set when the key was already down, that is, for auto-repeat.
  const bool shift = GetKeyState(VK_SHIFT) < 0, repeat = (lParam & (1 << 30)) != 0;
  if (wParam == VK_ESCAPE) {
    Close(IDCANCEL);
    handled = true;
  } else if ((wParam == VK_TAB || wParam == VK_SPACE || wParam == VK_RETURN) && !ctrl && !alt) {
    // Moving the focus by keyboard shows focus marks, as in the system's dialogs.
    if (wParam == VK_TAB && m_Wnd && !m_Manager.IsFocusMarkShown())
      ::SendMessageW(m_Wnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    const bool used = m_Manager.OnFocusKey(static_cast<wchar_t>(wParam), shift, repeat);
    // Tab never types into the field, and Enter never does more than click.
    handled = used || wParam != VK_SPACE;
    // A Space that no control used is not marked as handled and is typed as usual. For the
    // window's own keys the loop has already translated the key before dispatching it, so its
    // WM_CHAR is waiting in the queue and must be recognised here by its character.
    if (handled) m_SwallowChar = wParam == VK_TAB ? L'\t' : wParam == VK_RETURN ? L'\r' : L' ';
  } else if (ctrl && !alt) {
    HWND focus = ::GetFocus();
    // Only a focused child window is treated as an edit field; with the focus on the skin window
    // itself these keys pass on.
    if (focus && focus != m_Wnd && IsChild(m_Wnd, focus) && EditKey(focus, wParam)) handled = true;
  }
  return 0;
}

bool SkinWindow::EditKey(HWND edit, WPARAM key) {
  if (key == 'A') {
    ::SendMessageW(edit, EM_SETSEL, 0, -1);
    // Ctrl+A produces the control character 0x01, the letter's code 0x41 minus 0x40.
    m_SwallowChar = 0x01;
    return true;
  }
  if (key != VK_BACK) return false;
  m_SwallowChar = 0x7F;  // the edit would type a box for Ctrl+Backspace
  // A read-only field uses up the key without changing its text.
  if (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) return true;
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // An existing selection is deleted as it is. Without one, the text from the word's start to the
  // caret is selected first: with the caret at 9 in "open file" and a word start of 5, characters
  // 5 to 8 are replaced by nothing and "open " remains. The replacement is sent with undo enabled.
  if (start == end) {
    const int n = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    GetWindowTextW(edit, &text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    start = static_cast<DWORD>(PreviousWordStart(text, end));
    ::SendMessageW(edit, EM_SETSEL, start, end);
  }
  ::SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
  return true;
}

// Keys go to the focused control first, then to MessageFilter. The first switch handles the
// window's frame and lifetime and offers messages without a case there to HandleCustomMessage; the
// second holds the tree's default handling. What breaks out of both ends in DefWindowProcW, so a
// break in the first switch still runs the second.
LRESULT SkinWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND wnd = m_Wnd;
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
    // Keys the focused control asks for (a combo box's arrows and F4, its open list's
    // Enter and Escape) come before the filter, as a system control asks for them with
    // WM_GETDLGCODE.
    unsigned modifiers = 0;
    if (GetKeyState(VK_SHIFT) < 0) modifiers |= kModShift;
    if (GetKeyState(VK_CONTROL) < 0) modifiers |= kModCtrl;
    // Bit 29 tells whether Alt is down. WM_SYSKEYDOWN also arrives without it, for example for
    // F10.
    if (msg == WM_SYSKEYDOWN && (lParam & (1 << 29))) modifiers |= kModAlt;
    if (m_Manager.OnWantedKey(static_cast<wchar_t>(wParam), modifiers, GetTickCount())) {
      // The WM_CHAR belonging to Enter or Escape is still to come, and MessageFilter drops it by
      // this value. For other keys nothing is stored.
      m_SwallowChar = wParam == VK_RETURN ? L'\r' : wParam == VK_ESCAPE ? L'\x1B' : 0;
      // The system still sees Alt+key, or releasing Alt would open the window menu.
      return msg == WM_SYSKEYDOWN ? DefWindowProcW(wnd, msg, wParam, lParam) : 0;
    }
  }
  if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR || msg == WM_SYSKEYDOWN) {
    bool handled = false;
    LRESULT r = MessageFilter(msg, wParam, lParam, handled);
    if (handled) return r;
  }
  bool handled = false;
  LRESULT result = 0;
  switch (msg) {
    case WM_CREATE:
      return OnCreate();
    case WM_CLOSE:
      // Stored before the default handling destroys the window, so ShowModal can return it. A
      // WM_CLOSE from the system, as with Alt+F4, normally carries 0.
      m_CloseCode = static_cast<UINT>(wParam);
      break;
    case WM_DESTROY: {
      // Re-enable the owner while this window still exists, so activation returns to it.
      if (m_Modal) {
        HWND owner = GetWindow(wnd, GW_OWNER);
        if (owner) EnableWindow(owner, TRUE);
      }
      m_Manager.RemoveNotifier(this);
      // A reader that keeps the object from now on gets "not connected".
      DisconnectWindowAccessible(m_Accessible);
      ReleaseWindowAccessible(m_Accessible);
      m_Accessible = nullptr;
      break;
    }
    case WM_NCACTIVATE:
      // The default handling would draw a system title bar over the layout. TRUE on deactivation
      // lets the change go ahead; the system ignores the value on activation.
      if (!IsIconic(wnd)) return wParam == 0 ? TRUE : FALSE;
      break;
    case WM_NCCALCSIZE:
      // The whole window is client area: the layout draws its own frame. Left alone,
      // the proposed rectangle is the window's own.
      return 0;
    case WM_NCPAINT:
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest(lParam);
    case WM_SIZE: {
      m_Manager.SetClientSize(m_Manager.GetScale().ToLayout(Size{LOWORD(lParam), HIWORD(lParam)}));
      // A window region does not grow with the window, so without a new one an enlarged window
      // would stay cut to its old shape.
      ApplyRoundCorner();
      break;
    }
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const Size minSize = m_Manager.GetScale().ToDevice(m_Manager.Window().minInfo);
      const Size maxSize = m_Manager.GetScale().ToDevice(m_Manager.Window().maxInfo);
      // Each limit is applied separately, and 0 in the layout leaves the system's value. A minimum
      // width of 300 at 144 DPI becomes 450 pixels.
      if (minSize.cx > 0) info->ptMinTrackSize.x = minSize.cx;
      if (minSize.cy > 0) info->ptMinTrackSize.y = minSize.cy;
      if (maxSize.cx > 0) info->ptMaxTrackSize.x = maxSize.cx;
      if (maxSize.cy > 0) info->ptMaxTrackSize.y = maxSize.cy;
      return 0;
    }
    case WM_SYSCOMMAND:
      // When the hook leaves the command unhandled, DefWindowProcW carries it out.
      result = OnSysCommand(msg, wParam, lParam, handled);
      if (handled) return result;
      break;
    default:
      result = HandleCustomMessage(msg, wParam, lParam, handled);
      if (handled) return result;
      break;
  }

  const uint32_t now = GetTickCount();
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    // Draws the whole tree straight into the caller's DC, without the back buffer and its white
    // fill.
    case WM_PRINTCLIENT: {
      GdiCanvas device(reinterpret_cast<HDC>(wParam), m_Host->resources);
      ScaledCanvas canvas(device, m_Manager.GetScale(), &m_Manager.ScaledImages());
      const Size client = m_Manager.GetClientSize();
      m_Manager.Paint(canvas, Rect(0, 0, client.cx, client.cy));
      return 0;
    }
    case WM_MOUSEMOVE: {
      // A tracking request is used up by one WM_MOUSELEAVE, so that message clears the flag and
      // the next move asks again.
      if (!m_MouseTracking) {
        TRACKMOUSEEVENT tme = {sizeof(tme), TME_LEAVE, wnd, 0};
        m_MouseTracking = TrackMouseEvent(&tme) != FALSE;
      }
      m_Manager.OnMouseMove(LayoutPoint(lParam), now);
      return 0;
    }
    case WM_MOUSELEAVE:
      m_MouseTracking = false;
      m_Manager.OnMouseLeave();
      return 0;
    case WM_LBUTTONDOWN:
      ::SetFocus(wnd);
      m_Manager.OnButtonDown(LayoutPoint(lParam), now);
      return 0;
    case WM_LBUTTONDBLCLK:
      m_Manager.OnDoubleClick(LayoutPoint(lParam), now);
      return 0;
    case WM_LBUTTONUP:
      m_Manager.OnButtonUp(LayoutPoint(lParam), now);
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture during a press, so the button-up may never arrive. The
      // press is ended at (-1, -1), outside the client area, and no control stays pushed.
      if (reinterpret_cast<HWND>(lParam) != wnd && m_Manager.GetPushed())
        m_Manager.OnButtonUp(Point{-1, -1}, now);
      break;
    case WM_KEYDOWN:
      if (m_Manager.OnKeyDown(static_cast<wchar_t>(wParam), now)) return 0;
      break;
    case WM_CHAR:
      if (m_Manager.OnChar(static_cast<wchar_t>(wParam), now)) return 0;
      break;
    case WM_TIMER:
      // Timers that HandleCustomMessage did not claim are taken to be the manager's. A program
      // that calls the Win32 SetTimer itself has to handle its ids in that hook.
      m_Manager.OnTimer(wParam);
      return 0;
    case WM_GETOBJECT:
      // Compared as 32-bit values, because OBJID_CLIENT is negative and may not arrive
      // sign-extended in a 64-bit lParam.
      if (static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
        // Made on the first request and reused until WM_DESTROY.
        if (!m_Accessible) m_Accessible = CreateWindowAccessible(wnd, &m_Manager);
        if (LRESULT r = AccessibleResult(m_Accessible, wParam)) return r;
      }
      break;
    case WM_UPDATEUISTATE:
      // The high word says which marks are meant, the low word whether to hide them (UIS_SET) or
      // show them (UIS_CLEAR). The WM_CHANGEUISTATE that MessageFilter sends on Tab comes back as
      // this message through the default handling.
      if (HIWORD(wParam) & UISF_HIDEFOCUS) {
        if (LOWORD(wParam) == UIS_SET) m_Manager.ShowFocusMark(false);
        else if (LOWORD(wParam) == UIS_CLEAR) m_Manager.ShowFocusMark(true);
      }
      break;
    case WM_KILLFOCUS:
      // The focus went to another window (not our own edit field): an open list closes,
      // as a system one does.
      if (!reinterpret_cast<HWND>(wParam) || !IsChild(wnd, reinterpret_cast<HWND>(wParam))) m_Manager.ClosePopup();
      break;
    case WM_CANCELMODE:
      m_Manager.ClosePopup();
      break;
    case WM_SETFOCUS:
      // Back from another window: the focused field gets the system focus again.
      if (Control* focus = m_Manager.GetFocus()) {
        auto* edit = static_cast<EditControl*>(focus->GetInterface(L"Edit"));
        if (edit && edit->GetNative()) edit->GetNative()->Focus();
      }
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == EN_SETFOCUS) {
        // A click into the field: the tree's focus follows the system's.
        auto* edit = static_cast<EditControl*>(GetPropW(reinterpret_cast<HWND>(lParam), L"zvui.Edit"));
        // When the WM_SETFOCUS case above hands the system focus back to the field, the tree's
        // focus is already there and need not be set again.
        if (edit && m_Manager.GetFocus() != edit) m_Manager.SetFocus(edit);
        return 0;
      }
      break;
    // A read-only or disabled edit sends WM_CTLCOLORSTATIC in place of WM_CTLCOLOREDIT, so both
    // share the control's colours. A text colour of 0 means black.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
      auto* edit = static_cast<EditControl*>(GetPropW(reinterpret_cast<HWND>(lParam), L"zvui.Edit"));
      if (!edit) break;
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(dc, ToColorRef(edit->GetTextColor() ? edit->GetTextColor() : 0xFF000000));
      // A transparent background colour means the field shows white over its frame image.
      const Color bk = (edit->GetBkColor() >> 24) ? edit->GetBkColor() : 0xFFFFFFFF;
      ::SetBkColor(dc, ToColorRef(bk));
      return reinterpret_cast<LRESULT>(m_Host->Brush(ToColorRef(bk)));
    }
    default:
      if (msg == DispatchMessageId()) {
        m_Manager.DispatchQueued();
        return 0;
      }
      if (msg == AccessibleDefaultActionMessage()) {
        const std::vector<AccItem> items = AccessibleItems(m_Manager);
        // wParam counts from 1. The list is built afresh from the current tree, so an index that
        // no longer fits is ignored.
        if (wParam >= 1 && wParam <= items.size()) DoDefaultAccessibleAction(items[wParam - 1]);
        return 0;
      }
      break;
  }
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

// For messages that carry client coordinates; WM_NCHITTEST has screen coordinates and converts
// them itself. The values are signed because a captured mouse can be left of or above the window.
Point SkinWindow::LayoutPoint(LPARAM lParam) const {
  return m_Manager.GetScale().ToLayout(Point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

void SkinWindow::OnDpiChanged(int dpi, const RECT* suggested) {
  // The tree keeps its layout units; fonts, images, native fields and the window's
  // pixel size follow the new scale. The scale changes first, so that the WM_SIZE of
  // the move below maps the new size to the same layout size.
  // Already at that scale (a dialog sized for its owner's monitor that has just moved
  // there): the suggested size would scale it a second time.
  if (DpiScale(dpi) == m_Manager.GetScale()) return;
  m_Host->resources.DropBitmaps();
  // For a 400 x 300 layout going from 144 to 192 DPI, the system suggests 800 x 600. The new scale
  // maps that back to 400 x 300; the old one would give about 533 x 400 and lay the tree out anew.
  m_Manager.SetScale(DpiScale(dpi));
  if (suggested) {
    SetWindowPos(m_Wnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT rc;
  GetClientRect(m_Wnd, &rc);
  // Repeated here because no WM_SIZE comes when there is no suggested rectangle or the pixel size
  // stays the same.
  m_Manager.SetClientSize(m_Manager.GetScale().ToLayout(Size{rc.right - rc.left, rc.bottom - rc.top}));
  ApplyRoundCorner();
  m_Manager.NeedUpdate();
  m_Manager.Layout();
  ::InvalidateRect(m_Wnd, nullptr, FALSE);
  OnScaleChanged();
}

void SkinWindow::CenterWindow() {
  if (!m_Wnd) return;
  RECT rc;
  GetWindowRect(m_Wnd, &rc);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  HWND owner = GetWindow(m_Wnd, GW_OWNER);
  MONITORINFO mi = {};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : m_Wnd, MONITOR_DEFAULTTONEAREST), &mi);
  const RECT work = mi.rcWork;
  RECT area = work;
  // A hidden or minimised owner has no useful position, so the work area of its monitor is used
  // for centring.
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Keep the whole window inside the work area.
  if (x + w > work.right) x = work.right - w;
  if (y + h > work.bottom) y = work.bottom - h;
  // Left and top are corrected last, so a window larger than the work area keeps its top-left
  // corner visible. A width of 2000 on a work area from 0 to 1920 is centred at -40, moved to -80
  // by the right edge and ends at 0.
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  SetWindowPos(m_Wnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SkinWindow::ShowWindow(bool show, bool takeFocus) {
  if (!m_Wnd) return;
  ::ShowWindow(m_Wnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// The object must survive the call, since m_Modal and m_CloseCode are used after the loop;
// OnFinalMessage must not delete an object shown this way. Returns 0 at once when there is no
// window.
UINT SkinWindow::ShowModal() {
  // Kept in a local because m_Wnd becomes null at WM_NCDESTROY, while the loop and the code after
  // it still test the handle.
  HWND wnd = m_Wnd;
  if (!wnd) return 0;
  HWND owner = GetWindow(wnd, GW_OWNER);
  m_Modal = true;
  ::ShowWindow(wnd, SW_SHOWNORMAL);
  if (owner) EnableWindow(owner, FALSE);
  NotifyWinEvent(EVENT_SYSTEM_DIALOGSTART, wnd, OBJID_WINDOW, CHILDID_SELF);
  MSG msg;
  while (IsWindow(wnd)) {
    // Takes messages for every window of the thread, so the disabled owner keeps painting and its
    // timers keep running.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // Quitting ends the modal loop; the outer loop must see the request too.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (TranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner) {
    // WM_DESTROY has already enabled the owner after a normal close. This covers leaving the loop
    // on WM_QUIT or an error, when the window may still exist; the owner is then not brought to
    // the front.
    EnableWindow(owner, TRUE);
    if (!IsWindow(wnd)) SetForegroundWindow(owner);
  }
  m_Modal = false;
  return m_CloseCode;
}

void SkinWindow::MessageLoop() {
  MSG msg;
  // Ends on WM_QUIT (0) and also on an error (-1).
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // This is the class's static filter; the system function of the same name is called with a
    // leading "::".
    if (TranslateMessage(&msg)) continue;
    ::TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool SkinWindow::TranslateMessage(const MSG* msg) {
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST || !msg->hwnd) return false;
  // GA_ROOT follows parents, not owners, so keys typed in a dialog do not go to the filter of the
  // window that owns it.
  HWND root = GetAncestor(msg->hwnd, GA_ROOT);
  if (!root || root == msg->hwnd) return false;  // the window's own keys reach HandleMessage
  auto* window = static_cast<SkinWindow*>(GetPropW(root, kWindowProp));
  if (!window) return false;
  bool handled = false;
  window->MessageFilter(msg->message, msg->wParam, msg->lParam, handled);
  return handled;
}

void SkinWindow::Close(UINT code) {
  // Posted so that a handler inside the control tree, such as OnClick, finishes before the window
  // is destroyed.
  if (m_Wnd) ::PostMessageW(m_Wnd, WM_CLOSE, code, 0);
}

BOOL SkinWindow::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_Wnd ? ::PostMessageW(m_Wnd, msg, wParam, lParam) : FALSE;
}

LRESULT SkinWindow::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return m_Wnd ? ::SendMessageW(m_Wnd, msg, wParam, lParam) : 0;
}

}  // namespace zvui

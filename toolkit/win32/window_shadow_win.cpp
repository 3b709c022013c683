#include "toolkit/win32/window_shadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/core/manager.h"
#include "toolkit/core/scaled_canvas.h"
#include "toolkit/win32/gdi_canvas.h"

namespace zvui {

namespace {
const wchar_t kShadowClass[] = L"zvui.WindowShadow";
const wchar_t kShadowProp[] = L"zvui.WindowShadow";
const UINT_PTR kFirstPaintTimer = 1;
}  // namespace

LRESULT CALLBACK ShadowOwnerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* shadow = static_cast<WindowShadow*>(GetPropW(wnd, kShadowProp));
  if (!shadow) return DefWindowProcW(wnd, msg, wParam, lParam);
  // Copied first, because the WM_NCDESTROY branch clears the field before its last call through
  // it.
  WNDPROC proc = shadow->m_OwnerProc;
  if (msg == WM_NCDESTROY) {
    // The owner goes: unhook and take the shadow with it.
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    RemovePropW(wnd, kShadowProp);
    for (HWND& part : shadow->m_Parts) {
      if (part) DestroyWindow(part);
      part = nullptr;
    }
    // With these cleared, the destructor leaves the dead window alone and Update returns early.
    shadow->m_Owner = nullptr;
    shadow->m_OwnerProc = nullptr;
    return CallWindowProcW(proc, wnd, msg, wParam, lParam);
  }
  // The original procedure runs first, so the shadow reads the owner's position after the owner
  // has dealt with the change.
  LRESULT r = CallWindowProcW(proc, wnd, msg, wParam, lParam);
  shadow->OnOwnerMessage(msg, wParam, lParam);
  return r;
}

// The shadow's own procedure: whatever moves it in the z-order puts it right under
// its owner, so activating or raising windows never lifts it over the owner.
LRESULT CALLBACK ShadowWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* shadow = reinterpret_cast<WindowShadow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (shadow && msg == WM_WINDOWPOSCHANGING) {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    if (!(pos->flags & SWP_NOZORDER) && shadow->m_Owner && pos->hwndInsertAfter != shadow->m_Owner) {
      pos->hwndInsertAfter = shadow->m_Owner;
    }
  }
  if (shadow && msg == WM_TIMER && wParam == kFirstPaintTimer) {
    KillTimer(wnd, kFirstPaintTimer);
    shadow->m_FirstPaintDue = false;
    shadow->m_OwnerPainted = true;
    shadow->Update();
    return 0;
  }
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(wnd, msg, wParam, lParam);
}

WindowShadow::WindowShadow() = default;

WindowShadow::~WindowShadow() {
  // Unhooks only a living owner. Leaving the property behind would let ShadowOwnerProc reach a
  // freed object.
  if (m_Owner && IsWindow(m_Owner) && m_OwnerProc) {
    SetWindowLongPtrW(m_Owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_OwnerProc));
    RemovePropW(m_Owner, kShadowProp);
  }
  for (HWND part : m_Parts) {
    if (part && IsWindow(part)) DestroyWindow(part);
  }
}

bool WindowShadow::Initialize(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  // A class already registered for this instance counts as success, so Create can call this for
  // each new shadow.
  if (GetClassInfoExW(instance, kShadowClass, &wc)) return true;
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = ShadowWndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kShadowClass;
  return RegisterClassExW(&wc) != 0;
}

bool WindowShadow::Create(HWND owner, ControlManager* manager) {
  if (!owner || m_Parts[0]) return false;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(owner, GWLP_HINSTANCE));
  if (!Initialize(instance)) return false;
  m_Manager = manager;
  // Not owned by the window it shadows: owned windows always sit above their owner,
  // and the shadow must sit right below it.
  for (HWND& part : m_Parts) {
    // The strips get the owner's own owner, if it has one, and so stay above that window just as
    // the shadowed window does. The styles let mouse input through, keep focus where it is and
    // keep the strips off the taskbar.
    part = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kShadowClass, L"",
                           WS_POPUP, 0, 0, 0, 0, GetWindow(owner, GW_OWNER), nullptr, instance, nullptr);
    if (!part) {
      // All or nothing: the strips made so far are destroyed and m_Parts[0] is null again, so
      // Create can be retried.
      for (HWND& made : m_Parts) {
        if (made) DestroyWindow(made);
        made = nullptr;
      }
      return false;
    }
    // Until this is set, ShadowWndProc sees a null pointer and uses default handling, which covers
    // the messages sent during creation.
    SetWindowLongPtrW(part, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  m_Owner = owner;
  // The property must be in place before the procedure is swapped: without it, ShadowOwnerProc
  // skips the owner's original procedure and falls back to DefWindowProcW.
  SetPropW(owner, kShadowProp, this);
  m_OwnerProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ShadowOwnerProc)));
  // A window that is already visible sends no show message, so the first paint has to start here.
  if (IsWindowVisible(owner)) {
    m_Visible = true;
    Update();
  }
  return true;
}

// As in the other range-checked setters, m_Params judges the value and only an accepted one causes
// a repaint. Before Create the value is just stored, since Update then does nothing.
bool WindowShadow::SetSize(int size) {
  if (!m_Params.SetSize(size)) return false;
  Update();
  return true;
}
bool WindowShadow::SetSharpness(unsigned sharpness) {
  if (!m_Params.SetSharpness(sharpness)) return false;
  Update();
  return true;
}
bool WindowShadow::SetDarkness(unsigned darkness) {
  if (!m_Params.SetDarkness(darkness)) return false;
  Update();
  return true;
}
bool WindowShadow::SetPosition(int x, int y) {
  if (!m_Params.SetPosition(x, y)) return false;
  Update();
  return true;
}
bool WindowShadow::SetColor(COLORREF color) {
  // COLORREF has red in the low byte while Paint reads red from bits 16 to 23, so the order is
  // reversed: 0x00112233 becomes 0x332211.
  m_Params.SetColor((static_cast<Color>(GetRValue(color)) << 16) | (GetGValue(color) << 8) | GetBValue(color));
  Update();
  return true;
}
// An empty name switches back to the colour shadow.
bool WindowShadow::SetImage(const std::wstring& image) {
  m_Image = image;
  Update();
  return true;
}
bool WindowShadow::SetShadowCorner(RECT corner) {
  if (corner.left < 0 || corner.top < 0 || corner.right < 0 || corner.bottom < 0) return false;
  m_Corner = corner;
  Update();
  return true;
}
// The RECT holds four distances, not coordinates: how far the image reaches beyond each side of
// the owner.
bool WindowShadow::SetHoleOffset(RECT offset) {
  if (offset.left < 0 || offset.top < 0 || offset.right < 0 || offset.bottom < 0) return false;
  m_HoleOffset = offset;
  Update();
  return true;
}

void WindowShadow::OnOwnerMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SHOWWINDOW:
      m_Visible = wParam != 0;
      if (!m_Visible) Hide();
      else Update();
      break;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pos->flags & SWP_SHOWWINDOW) m_Visible = true;
      if (pos->flags & SWP_HIDEWINDOW) m_Visible = false;
      Update();
      break;
    }
    case WM_PAINT:
      // The first picture comes on a timer: its message is generated only once the
      // queue is empty, after the thread has waited, by when the window's own first
      // picture is on the screen.
      if (!m_OwnerPainted && !m_FirstPaintDue && m_Parts[0])
        m_FirstPaintDue = SetTimer(m_Parts[0], kFirstPaintTimer, USER_TIMER_MINIMUM, nullptr) != 0;
      [[fallthrough]];
    case WM_ACTIVATE:
    case WM_NCACTIVATE:
      // Activating or raising other windows can lift the strips over other windows;
      // the owner's next paint puts them back under it.
      for (HWND part : m_Parts) {
        if (part && IsWindowVisible(part) && GetWindow(part, GW_HWNDPREV) != m_Owner)
          SetWindowPos(part, m_Owner, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
      break;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXIMIZED) {
        Hide();
      } else {
        Update();
      }
      break;
    default:
      break;
  }
}

void WindowShadow::Hide() {
  for (HWND part : m_Parts) {
    if (part) ShowWindow(part, SW_HIDE);
  }
  m_Rect = RECT{};
}

void WindowShadow::Update() {
  if (!m_Parts[0] || !m_Owner) return;
  if (!m_Visible || !IsWindowVisible(m_Owner) || IsIconic(m_Owner) || IsZoomed(m_Owner)) {
    Hide();
    return;
  }
  // The first picture waits for the owner's first paint: showing and placing a new
  // window would otherwise draw the shadow two or three times before the window itself
  // (tens of milliseconds).
  if (!m_OwnerPainted) return;
  RECT owner;
  GetWindowRect(m_Owner, &owner);
  Paint(owner);
}

void WindowShadow::Paint(const RECT& ownerRect) {
  const Rect owner(ownerRect.left, ownerRect.top, ownerRect.right, ownerRect.bottom);
  // The shadow's values are in layout units, like the owner's layout.
  const DpiScale scale = m_Manager ? m_Manager->GetScale() : DpiScale();
  const ShadowParams params = m_Params.Scaled(scale);
  const Rect hole = scale.ToDevice(Rect(m_HoleOffset.left, m_HoleOffset.top, m_HoleOffset.right, m_HoleOffset.bottom));
  Rect area;
  if (!m_Image.empty()) {
    area = Rect(owner.left - hole.left, owner.top - hole.top, owner.right + hole.right, owner.bottom + hole.bottom)
               .Offset(params.GetOffsetX(), params.GetOffsetY());
    if (area == owner) area = params.ShadowRect(owner);
  } else {
    area = params.ShadowRect(owner);
  }
  const int w = area.Width(), h = area.Height();
  if (w <= 0 || h <= 0) return;
  BackBuffer buffer;
  if (!buffer.Ensure(w, h)) return;
  uint32_t* pixels = buffer.Pixels();
  const int stride = buffer.Width();
  for (int y = 0; y < h; ++y) std::fill(pixels + y * stride, pixels + y * stride + w, 0u);

  const Image* image = nullptr;
  ImageAttr attr;
  if (!m_Image.empty() && m_Manager && ParseImageAttr(m_Image, &attr))
    image = m_Manager->Images().Get(attr.file, attr.hasMask, attr.mask);
  if (image) {
    GdiResources resources;
    GdiCanvas canvas(buffer.DC(), resources);
    ImageDraw draw;
    draw.source = Rect(0, 0, image->width, image->height);
    draw.corner = Rect(m_Corner.left, m_Corner.top, m_Corner.right, m_Corner.bottom);
    draw.hole = true;  // the window covers the middle anyway
    // The area is in device pixels already: only the image and its corners scale.
    const Image* device = m_Manager->ScaledImages().Get(attr.file, attr.hasMask, attr.mask, *image, scale);
    draw = ScaleImageDraw(draw, DpiScale(), *image, *device);
    draw.dest = Rect(0, 0, w, h);
    canvas.DrawImage(*device, draw);
  } else {
    // Colour shadow: the owner's rectangle, shifted by the offset, fading outwards.
    const Rect body = owner.Offset(params.GetOffsetX() - area.left, params.GetOffsetY() - area.top);
    const Color rgb = params.GetColor();
    for (int y = 0; y < h; ++y) {
      const int dy = y < body.top ? body.top - y : (y >= body.bottom ? y - body.bottom + 1 : 0);
      for (int x = 0; x < w; ++x) {
        const int dx = x < body.left ? body.left - x : (x >= body.right ? x - body.right + 1 : 0);
        const int d = (dx && dy) ? static_cast<int>(std::lround(std::sqrt(double(dx * dx + dy * dy)))) : dx + dy;
        const unsigned a = params.AlphaAt(d);
        if (!a) continue;
        const uint32_t r = ((rgb >> 16) & 0xFF) * a / 255, g = ((rgb >> 8) & 0xFF) * a / 255, b = (rgb & 0xFF) * a / 255;
        pixels[y * stride + x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
  }

  // Four strips around the owner, each showing its part of the picture.
  const Rect strips[4] = {
      Rect(area.left, area.top, area.right, owner.top),
      Rect(area.left, owner.bottom, area.right, area.bottom),
      Rect(area.left, std::max(owner.top, area.top), owner.left, std::min(owner.bottom, area.bottom)),
      Rect(owner.right, std::max(owner.top, area.top), area.right, std::min(owner.bottom, area.bottom)),
  };
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (int i = 0; i < 4; ++i) {
    const Rect part = strips[i].Intersect(area);
    if (part.IsEmpty()) {
      ShowWindow(m_Parts[i], SW_HIDE);
      continue;
    }
    if (!IsWindowVisible(m_Parts[i])) ShowWindow(m_Parts[i], SW_SHOWNOACTIVATE);
    POINT dst = {part.left, part.top};
    SIZE size = {part.Width(), part.Height()};
    POINT src = {part.left - area.left, part.top - area.top};
    UpdateLayeredWindow(m_Parts[i], nullptr, &dst, &size, buffer.DC(), &src, 0, &bf, ULW_ALPHA);
    // Directly below the owner in the z-order.
    SetWindowPos(m_Parts[i], m_Owner, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  m_Rect = RECT{area.left, area.top, area.right, area.bottom};
}

}  // namespace zvui

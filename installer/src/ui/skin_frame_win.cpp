/*
 * Answers the toolkit's creation questions from m_Params and, in InitWindow, adjusts the native
 * window's style and sets up its shadow. Shadow settings come from the layout's custom attributes,
 * so the layout must be loaded by then. Each optional setting reaches the shadow when the layout
 * supplied it.
 */
#include "ui/skin_frame.h"

#include "base/log.h"

namespace {

// 0xAARRGGBB as layouts write colours, to the system's 0x00BBGGRR.
COLORREF ToColorRef(uint32_t argb) {
  // RGB puts red in the lowest byte and the alpha is dropped: 0x26003B76 becomes 0x00763B00.
  return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

}  // namespace

CSkinFrame::CSkinFrame(const FrameParams& params) : m_Params(params) {}

CSkinFrame::~CSkinFrame() = default;

// The pointer is into m_Params, so it stays valid while the frame lives and the string is
// unchanged.
const wchar_t* CSkinFrame::GetWindowClassName() const { return m_Params.m_ClassName.c_str(); }
std::wstring CSkinFrame::GetSkinFolder() { return m_Params.m_SkinFolder; }
std::wstring CSkinFrame::GetSkinFile() { return m_Params.m_LayoutFile; }
int CSkinFrame::GetResourceType() const { return m_Params.m_ResourceType; }
int CSkinFrame::GetResourceId() const { return m_Params.m_ResourceId; }

void CSkinFrame::InitWindow() {
  HWND wnd = GetHWND();
  const LONG style = GetWindowLongW(wnd, GWL_STYLE);
  // WS_OVERLAPPEDWINDOW, 0x00CF0000, becomes 0x000E0000: system menu, sizing border and minimise
  // box stay.
  SetWindowLongW(wnd, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(style) & kFrameStyleMask));

  zvui::ControlManager& manager = GetManager();
  const ShadowSettings shadow = ReadShadowSettings([&manager](const wchar_t* name, std::wstring& value) {
    // An absent attribute reports false and leaves value alone, which keeps it distinct from one
    // present but empty.
    const std::wstring* found = manager.FindCustomAttribute(name);
    if (!found) return false;
    value = *found;
    return true;
  });
  if (!shadow.enabled) return;
  if (!m_Shadow.Create(wnd, &manager)) {
    ZV_LOG(L"Failed to create the shadow of %ls\r\n", m_Params.m_LayoutFile.c_str());
    return;
  }
  if (shadow.hasImage) {
    m_Shadow.SetImage(shadow.image);
    m_Shadow.SetShadowCorner(RECT{shadow.corner[0], shadow.corner[1], shadow.corner[2], shadow.corner[3]});
    m_Shadow.SetHoleOffset(
        RECT{shadow.holeOffset[0], shadow.holeOffset[1], shadow.holeOffset[2], shadow.holeOffset[3]});
  }
  // The shadow ignores values outside its ranges and keeps its own defaults then.
  if (shadow.hasSize) m_Shadow.SetSize(shadow.size);
  // The sign is tested before the cast, since -1 would turn into 4294967295.
  if (shadow.hasSharpness && shadow.sharpness >= 0) m_Shadow.SetSharpness(static_cast<unsigned>(shadow.sharpness));
  if (shadow.hasDarkness && shadow.darkness >= 0) m_Shadow.SetDarkness(static_cast<unsigned>(shadow.darkness));
  if (shadow.hasPosition) m_Shadow.SetPosition(shadow.positionX, shadow.positionY);
  if (shadow.hasColor) m_Shadow.SetColor(ToColorRef(shadow.color));
}

LRESULT CSkinFrame::MessageFilter(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Only the key press is stopped; the matching WM_KEYUP still reaches the base filter.
  if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
    handled = true;
    return 0;
  }
  return zvui::SkinWindow::MessageFilter(msg, wParam, lParam, handled);
}

zvui::Control* CSkinFrame::CreateControl(const std::wstring& elementName) { return nullptr; }

// The base of every installer window: a skinned toolkit window built from FrameParams,
// borderless, with the drop shadow its layout describes, and deaf to the Escape key.
// Win32 only.
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/win32/skin_window.h"
#include "toolkit/win32/window_shadow.h"
#include "ui/frame_params.h"

class CSkinFrame : public zvui::SkinWindow {
 public:
  explicit CSkinFrame(const FrameParams& params);

  const wchar_t* GetWindowClassName() const override;
  ~CSkinFrame() override;
  // Strips the caption and maximise box and creates the layout's shadow.
  void InitWindow() override;
  std::wstring GetSkinFolder() override;
  std::wstring GetSkinFile() override;
  int GetResourceType() const override;
  int GetResourceId() const override;

  // Escape is swallowed; everything else goes to the toolkit's filter.
  LRESULT MessageFilter(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // The frame itself knows no extra elements.
  zvui::Control* CreateControl(const std::wstring& elementName) override;

  const FrameParams& Params() const { return m_Params; }
  const zvui::WindowShadow& Shadow() const { return m_Shadow; }

 protected:
  FrameParams m_Params;
  zvui::WindowShadow m_Shadow;
};

// Style bits shared by the installer's windows.
constexpr DWORD kFrameStyleMask = 0xFF3EFFFF;   // clears WS_CAPTION and WS_MAXIMIZEBOX
constexpr DWORD kFrameClipStyles = 0x06000000;  // WS_CLIPSIBLINGS | WS_CLIPCHILDREN

// A drop shadow: layered, click-through popups that follow their owner window, drawn
// either from a colour (size, sharpness, darkness, offset) or from a 9-slice image.
// The shadow is four strips around the window rather than one window beneath it: they
// never overlap the owner, so stacking order cannot make them hide it (Wine on a bare
// X server neither blends layered windows nor stacks a window below a sibling).
#pragma once

#include <windows.h>

#include <string>

#include "toolkit/core/image.h"
#include "toolkit/core/shadow_params.h"

namespace zvui {

class ControlManager;

class WindowShadow {
 public:
  WindowShadow();
  ~WindowShadow();
  WindowShadow(const WindowShadow&) = delete;
  WindowShadow& operator=(const WindowShadow&) = delete;

  // Registers the shadow window class; false when registration failed.
  static bool Initialize(HINSTANCE instance);

  // Creates the shadow for an owner window; the shadow then follows the owner's
  // moves, sizes, shows and hides; it first shows once the owner has painted. The
  // manager supplies shadow images.
  bool Create(HWND owner, ControlManager* manager = nullptr);

  // Each setter ignores values outside its range and returns false for them.
  bool SetSize(int size);               // -20 .. 20
  bool SetSharpness(unsigned sharpness);  // 0 .. 20
  bool SetDarkness(unsigned darkness);  // 0 .. 255
  bool SetPosition(int x, int y);       // -20 .. 20 each
  bool SetColor(COLORREF color);        // 0x00BBGGRR
  // Image mode: an archive image drawn 9-sliced around the owner.
  bool SetImage(const std::wstring& image);
  bool SetShadowCorner(RECT corner);
  bool SetHoleOffset(RECT offset);

  const ShadowParams& Params() const { return m_Params; }
  // The top strip; all strips show and hide together.
  HWND GetHWND() const { return m_Parts[0]; }
  // The screen rectangle the shadow covers, the owner's included; empty when hidden.
  RECT GetRect() const { return m_Rect; }

  // Called by the owner's window procedure (subclassed on Create).
  void OnOwnerMessage(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void Update();
  void Hide();
  void Paint(const RECT& ownerRect);

  HWND m_Parts[4] = {};
  RECT m_Rect{};
  HWND m_Owner = nullptr;
  WNDPROC m_OwnerProc = nullptr;
  ControlManager* m_Manager = nullptr;
  ShadowParams m_Params;
  std::wstring m_Image;
  RECT m_Corner{};
  RECT m_HoleOffset{};
  bool m_Visible = false;
  bool m_OwnerPainted = false;  // the shadow first shows after the owner's first paint
  bool m_FirstPaintDue = false;  // its timer runs

  friend LRESULT CALLBACK ShadowOwnerProc(HWND, UINT, WPARAM, LPARAM);
  friend LRESULT CALLBACK ShadowWndProc(HWND, UINT, WPARAM, LPARAM);
};

}  // namespace zvui

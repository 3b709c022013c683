// A borderless top-level window whose content is a control tree built from a layout in
// the skin. Programs derive from it and override the hooks below; the window procedure
// calls them on the UI thread.
//
// Scale: the tree, the layout's Window attributes and every coordinate the program gives
// the toolkit are in 96-DPI layout units; the window maps them to device pixels by its
// DPI (GetManager().GetScale()), follows WM_DPICHANGED, and is sized ToDevice(size).
//
// Creation: Create() makes the native window; during WM_CREATE the window loads its
// skin (see GetResourceType), builds the tree from GetSkinFile() (asking
// CreateControl for unknown elements), applies the layout's Window element (size,
// caption band, round corners, fonts), keeps its other attributes as custom attributes
// (GetManager().FindCustomAttribute) and then calls InitWindow().
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "toolkit/archive/resource_archive.h"
#include "toolkit/core/container.h"
#include "toolkit/core/controls.h"
#include "toolkit/core/manager.h"

namespace zvui {

// Where a window's skin comes from.
enum ResourceType {
  kResourceFile = 1,         // files under GetResourcePath() + GetSkinFolder()
  kResourceZip = 2,          // the archive file GetZipFileName() in that folder
  kResourceZipResource = 4,  // the archive in the module's resource "ZIPRES" / GetResourceId()
};

class SkinWindow : public NotifyListener {
 public:
  SkinWindow();
  ~SkinWindow() override;
  SkinWindow(const SkinWindow&) = delete;
  SkinWindow& operator=(const SkinWindow&) = delete;

  // ---- Hooks ----
  virtual const wchar_t* GetWindowClassName() const = 0;
  virtual std::wstring GetSkinFolder() { return L""; }
  virtual std::wstring GetSkinFile() = 0;
  virtual int GetResourceType() const { return kResourceFile; }
  virtual int GetResourceId() const { return 0; }
  virtual std::wstring GetZipFileName() const { return L""; }
  // Runs once the tree is built, still inside WM_CREATE.
  virtual void InitWindow() {}
  // "click" notifications. Default: "closebtn" closes the window (code IDCANCEL),
  // "minbtn" minimises it, "maxbtn"/"restorebtn" maximise and restore it.
  virtual void OnClick(NotifyMsg& msg);
  // Every notification of the tree. Default: "click" goes to OnClick.
  void Notify(NotifyMsg& msg) override;
  // The window procedure's body; overrides pass what they do not handle to this.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // Messages the base does not handle itself (WM_TIMER, WM_USER + n, ...), before the
  // control tree's own handling. Set handled to stop further processing.
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  // Keyboard messages of this window and its child windows, before anything else but
  // the keys the focused control asks for (Control::WantsKey: a combo box's arrows and
  // F4, its open list's Enter and Escape). Default: Escape closes the window (code IDCANCEL); Tab and Shift+Tab move the focus
  // through the controls; Space and Enter click the focused button, link or box; Enter
  // does nothing else; in the folder field Ctrl+A selects all and Ctrl+Backspace
  // deletes the word before the caret.
  virtual LRESULT MessageFilter(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  // A control for a layout element the toolkit does not know (new object), or null.
  virtual Control* CreateControl(const std::wstring& elementName) { return nullptr; }
  // After the window moved to a new scale (WM_DPICHANGED), laid out again at it.
  virtual void OnScaleChanged() {}
  // After WM_NCDESTROY; the object may delete itself here.
  virtual void OnFinalMessage(HWND wnd) {}

  // ---- Lifetime ----
  HWND Create(HWND owner, const wchar_t* caption, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU menu = nullptr);
  // Centres over the owner, or over the work area of the window's monitor without an
  // owner, keeping the window inside that work area.
  void CenterWindow();
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window, disables its owner and pumps messages until the window is
  // destroyed; re-enables the owner and returns the close code.
  UINT ShowModal();
  // Posts WM_CLOSE carrying the code.
  void Close(UINT code = IDOK);
  UINT GetCloseCode() const { return m_CloseCode; }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  HWND GetHWND() const { return m_Wnd; }
  operator HWND() const { return m_Wnd; }

  // ---- Controls ----
  ControlManager& GetManager() { return m_Manager; }
  Control* FindControl(const std::wstring& name) const { return m_Manager.FindControl(name); }
  bool SetTimer(Control* control, unsigned id, unsigned periodMs) { return m_Manager.SetTimer(control, id, periodMs); }
  bool KillTimer(Control* control, unsigned id) { return m_Manager.KillTimer(control, id); }
  void SendNotify(Control* sender, const std::wstring& type, uintptr_t wParam = 0, intptr_t lParam = 0,
                  bool async = false) {
    m_Manager.SendNotify(sender, type, wParam, lParam, async);
  }
  // The archive the skin was loaded from (null for skins in plain files).
  std::shared_ptr<const ResourceArchive> GetArchive() const { return m_Archive; }

  // Runs a message loop for windows that are not modal, until WM_QUIT.
  static void MessageLoop();
  // Keyboard messages for child windows go through their top-level SkinWindow's
  // MessageFilter; true when the message was handled there.
  static bool TranslateMessage(const MSG* msg);

 private:
  class Host;
  static LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  bool LoadSkin(std::wstring* error);
  LRESULT OnCreate();
  LRESULT OnNcHitTest(LPARAM lParam);
  void OnPaint();
  void ApplyRoundCorner();
  // WM_DPICHANGED: the new DPI and the rectangle the system suggests.
  void OnDpiChanged(int dpi, const RECT* suggested);
  Point LayoutPoint(LPARAM lParam) const;
  // Keys of the native edit that the system's single-line edit lacks; true when used.
  bool EditKey(HWND edit, WPARAM key);

  HWND m_Wnd = nullptr;
  UINT m_CloseCode = 0;
  bool m_Modal = false;
  ControlManager m_Manager;
  std::unique_ptr<Host> m_Host;
  std::shared_ptr<const ResourceArchive> m_Archive;
  std::wstring m_SkinFolder;
  bool m_MouseTracking = false;
  wchar_t m_SwallowChar = 0;  // the character of a key the filter used
  class WindowAccessible* m_Accessible = nullptr;
};

}  // namespace zvui

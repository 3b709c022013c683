/*
 * Runs a skinned modal dialog from creation to result. RunMessageBox creates the window, fills the
 * labels, centres it and blocks in ShowModal. Meanwhile OnClick closes the window and records the
 * outcome in m_Result, which is read once the modal loop has returned.
 */
#include "ui/message_box.h"

#include "base/log.h"

CMessageBoxWnd::CMessageBoxWnd(const FrameParams& params) : CSkinFrame(params) {}

CMessageBoxWnd::~CMessageBoxWnd() = default;

LRESULT CMessageBoxWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CSkinFrame::HandleMessage(msg, wParam, lParam);
}

void CMessageBoxWnd::InitWindow() {
  CSkinFrame::InitWindow();
  HWND wnd = GetHWND();
  const DWORD style = static_cast<DWORD>(GetWindowLongW(wnd, GWL_STYLE));
  SetWindowLongW(wnd, GWL_STYLE, static_cast<LONG>((style & kFrameStyleMask) | kFrameClipStyles));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(wnd, GWL_EXSTYLE));
  SetWindowLongW(wnd, GWL_EXSTYLE, static_cast<LONG>(exStyle & ~static_cast<DWORD>(WS_EX_TOPMOST)));
  // These pointers stay null until this lookup has run, so texts can be set only after it.
  okBtn = FindControl(L"okBtn");
  cancelBtn = FindControl(L"cancelBtn");
  textLbl = FindControl(L"textLbl");
  captionLbl = FindControl(L"captionLbl");
}

void CMessageBoxWnd::OnClick(zvui::NotifyMsg& msg) {
  // The null test keeps a click without a sender from matching a button the layout lacks.
  if (okBtn && msg.sender == okBtn) {
    Close(1);
    m_Result = DialogResultForClick(DialogButton::kOk);
  } else if (cancelBtn && msg.sender == cancelBtn) {
    Close(1);
    m_Result = DialogResultForClick(DialogButton::kCancel);
  } else {
    CSkinFrame::OnClick(msg);
    m_Result = DialogResultForClick(DialogButton::kOther);
  }
}

int RunMessageBox(CMessageBoxWnd& dialog, HWND owner, const wchar_t* text, const wchar_t* caption) {
  // Created hidden: the modal loop shows it once it is centred, so it never flashes at
  // its default position first.
  if (!dialog.Create(owner, kMessageBoxCaption, WS_OVERLAPPEDWINDOW, 0)) {
    // Nothing was shown: report it as closed without a button.
    ZV_LOG(L"Failed to create the dialog %ls, error %lu\r\n", dialog.Params().m_LayoutFile.c_str(),
           GetLastError());
    // A fresh dialog yields kDialogResultCancel here; a reused one still holds its previous
    // result.
    return dialog.Result();
  }
  if (text && dialog.TextLabel()) dialog.TextLabel()->SetText(text);
  if (caption && dialog.CaptionLabel()) dialog.CaptionLabel()->SetText(caption);
  dialog.CenterWindow();
  dialog.ShowModal();
  return dialog.Result();
}

int ShowMessageBox(HWND owner, const FrameParams& params, const wchar_t* text, const wchar_t* caption) {
  // The dialog lives on this stack frame, so its control pointers end with the call.
  CMessageBoxWnd dialog(params);
  return RunMessageBox(dialog, owner, text, caption);
}

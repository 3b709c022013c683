// The installer's modal dialogs: a skinned window whose layout decides its texts and
// buttons, and whose result tells which button closed it. Win32 only, UI thread only.
#pragma once

#include <windows.h>

#include "ui/frame_params.h"
#include "ui/skin_frame.h"

class CMessageBoxWnd : public CSkinFrame {
 public:
  explicit CMessageBoxWnd(const FrameParams& params);

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  ~CMessageBoxWnd() override;
  void InitWindow() override;
  void OnClick(zvui::NotifyMsg& msg) override;

  // kDialogResultOk, kDialogResultCancel (also when closed without a button) or
  // kDialogResultOther. Keeps the last button's value.
  int Result() const { return m_Result; }

  // The controls the layout may provide; each may be null.
  zvui::Control* OkButton() const { return okBtn; }
  zvui::Control* CancelButton() const { return cancelBtn; }
  zvui::Control* TextLabel() const { return textLbl; }
  zvui::Control* CaptionLabel() const { return captionLbl; }

 private:
  int m_Result = kDialogResultCancel;
  zvui::Control* okBtn = nullptr;
  zvui::Control* cancelBtn = nullptr;
  zvui::Control* textLbl = nullptr;
  zvui::Control* captionLbl = nullptr;
};

// The native caption of every dialog window.
constexpr const wchar_t* kMessageBoxCaption = L"消息框";

// Shows the dialog of a layout modally over `owner` (which is disabled meanwhile) and
// returns its result. A null text or caption leaves the layout's placeholder text.
int ShowMessageBox(HWND owner, const FrameParams& params, const wchar_t* text, const wchar_t* caption);

// The same on a dialog object the caller owns (to look at it while it runs).
int RunMessageBox(CMessageBoxWnd& dialog, HWND owner, const wchar_t* text, const wchar_t* caption);

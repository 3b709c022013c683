// The five values every skinned window of the installer is built from, and the rules of
// its dialogs that do not need a window: results and the frame's drop-shadow attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct FrameParams {
  int m_ResourceType = 4;  // the skin is an archive in the module's resources
  int m_ResourceId = 147;
  std::wstring m_SkinFolder;
  std::wstring m_LayoutFile;  // "MessageBox1Wnd.xml"
  std::wstring m_ClassName;   // the layout file name up to its last ".": "MessageBox1Wnd"
};

// Frame parameters of the program's windows for one layout file.
FrameParams MakeFrameParams(const std::wstring& layoutFile);

// Results of ShowMessageBox.
constexpr int kDialogResultOk = 0;      // okBtn
constexpr int kDialogResultCancel = 1;  // cancelBtn, or closed without any button
constexpr int kDialogResultOther = 2;   // any other button ("closebtn")

enum class DialogButton { kOk, kCancel, kOther };
int DialogResultForClick(DialogButton button);

// Drop-shadow values read from the custom attributes of a layout's Window element.
// Only attributes that are present are applied; the shadow itself checks the ranges.
struct ShadowSettings {
  bool enabled = false;  // "showshadow" is "true" in any case
  bool hasImage = false;
  std::wstring image;          // "shadowimage"
  int corner[4] = {0, 0, 0, 0};      // "shadowcorner": left, top, right, bottom
  int holeOffset[4] = {0, 0, 0, 0};  // "shadowholeoffset"
  bool hasSize = false;
  int size = 0;
  bool hasSharpness = false;
  int sharpness = 0;
  bool hasDarkness = false;
  int darkness = 0;
  bool hasPosition = false;
  int positionX = 0, positionY = 0;
  bool hasColor = false;  // present and a colour
  uint32_t color = 0;     // 0xAARRGGBB; "#RRGGBB" reads as opaque
};

// `attribute` returns the attribute's value and whether it is present. Nothing but
// "showshadow" is read unless it enables the shadow.
using AttributeLookup = std::function<bool(const wchar_t* name, std::wstring& value)>;
ShadowSettings ReadShadowSettings(const AttributeLookup& attribute);

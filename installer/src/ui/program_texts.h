// The texts the program itself shows (message-box texts and captions, the progress
// text, the folder picker's title), by their ids in the skin's language file. Each has
// its built-in Simplified Chinese text, shown when no language file provides the id.
// Ids 100-199 name texts of the layouts (textid=, accnameid=), 200-299 the program's;
// 104 is the low-disk message and 300-312 the button labels.
#pragma once

#include <string>

enum ProgramTextId : int {
  kTextProductName = 100,
  kTextLowDisk = 104,
  kTextTipCaption = 120,
  kTextProgressFormat = 114,
  kTextLongProgressFormat = 116,
  kTextRunning = 200,
  kTextPoorNetwork = 201,
  kTextInvalidPath = 202,
  kTextChooseFolder = 204,
  kTextPackageMessageCaption = 205,
  kTextPackageFailed = 206,
  kTextInstallFailed = 207,
};

struct ProgramText {
  ProgramTextId id;
  const wchar_t* builtIn;  // zh-CN
};

// Every text above.
extern const ProgramText kProgramTexts[];
extern const size_t kProgramTextCount;

// The text in the loaded language, or the built-in one (zvui::UiText).
std::wstring TextOf(ProgramTextId id);
// The built-in text of an id; empty for an id that is not in the list.
std::wstring BuiltInText(ProgramTextId id);

#include "ui/page_look.h"

PageLook PageLookFor(int page) {
  switch (page) {
    case 0: return {L"res\\mainWnd\\bg1.png", 1, true, false, false, PageLook::kNoAnimation};
    case 1: return {L"res\\mainWnd\\bg2.png", 1, true, false, true, PageLook::kNoAnimation};
    // While installing the window cannot be closed, so its title buttons go.
    case 2: return {L"res\\mainWnd\\bg3.png", -1, false, true, false, PageLook::kRestartProgress};
    case 3: return {L"res\\mainWnd\\bg4.png", 2, true, false, false, PageLook::kStopProgressRestartFinished};
    default: return {L"res\\mainWnd\\bg1.png", 0, true, false, false, PageLook::kNoAnimation};
  }
}

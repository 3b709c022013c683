// How the main window looks on each of its four pages (0 quick install, 1 custom
// install, 2 progress, 3 finished): the background of "winCtn", the title bar's page,
// which title controls show and what the two animations do. Any other page (none
// selected) looks like page 0 with the empty title page.
#pragma once

struct PageLook {
  enum Animation {
    kNoAnimation,
    kRestartProgress,                // restart "progressAnLb"
    kStopProgressRestartFinished,    // kill "progressAnLb"'s timer, restart "finishedLbl"
  };
  const wchar_t* background;  // "res\mainWnd\bg1.png" .. "bg4.png"
  int titlePage;              // page of "titleTabLt"; -1 leaves it as it is
  bool titleButtonsVisible;   // "titleGrpCtn" (minimise and close)
  bool installLogoVisible;    // "installLogo", when a layout has one
  bool backVisible;           // "backBtn"
  Animation animation;
};

PageLook PageLookFor(int page);

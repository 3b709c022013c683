// The accessibility object of a skinned window's client area: the windowless controls
// as simple children (child id = place in AccessibleItems). It holds no pointer into the
// tree: each call looks the controls up again through the manager, and once the window
// is gone (Disconnect) every call answers CO_E_OBJNOTCONNECTED.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include "toolkit/core/manager.h"

namespace zvui {

class WindowAccessible;

// Creates the object with one reference held by the caller (the window).
WindowAccessible* CreateWindowAccessible(HWND wnd, ControlManager* manager);
void DisconnectWindowAccessible(WindowAccessible* object);
void ReleaseWindowAccessible(WindowAccessible* object);
// The WM_GETOBJECT answer for the object; 0 when the system's library is missing.
LRESULT AccessibleResult(WindowAccessible* object, WPARAM wParam);
// Posted by accDoDefaultAction to the window; wParam = the child id to act on.
UINT AccessibleDefaultActionMessage();
// NotifyWinEvent for a manager's accessibility event.
void NotifyAccessibleEvent(HWND wnd, const ControlManager& manager, AccEvent event, Control* control);

}  // namespace zvui

// Activation and the keyboard focus: the rule for which window is active and
// which has the focus, owned here; the window calls and the copies' requests
// call down into it.
#pragma once

#include "device.h"

namespace host {

// Activation, as the shell does it when a window is shown or brought to the
// front: the old active window gets WM_ACTIVATE(WA_INACTIVE), then the new one
// WM_ACTIVATE(WA_ACTIVE).
void ActivateWindow(HWND handle);

// What the shell does when another program asks for this window: it comes to
// the front and is activated again, even if it was the active window.
void BringToFront(HWND handle);

// The owned pop-up of `owner` that was active last, if it is still there,
// visible and enabled; else `owner` itself.
HWND LastActivePopup(HWND owner);

// What SetForegroundWindow with the handle's low bit set asks of the device:
// the window is restored (shown again if it was hidden) and its last active
// pop-up, if any, comes to the front in its place.
void RestoreToFront(HWND handle);

}  // namespace host

// The soft-key bar on desktop Windows. The device's bar "is positioned at the
// bottom of the specified window. An application must resize its main window
// to accommodate the size of the menu bar" (SHCreateMenuBar, CE 5.0:
// learn.microsoft.com/en-us/previous-versions/windows/embedded/
// aa453678(v=msdn.10)): here too it is an owned pop-up laid over the bottom
// strip of the owner's client area, which keeps its size, and the bar moves,
// hides and goes with its owner. The owner also draws a picture of the bar on
// that strip, its children clipped out of it, for a system that may stack the
// owner over the bar (Wine on its own virtual desktop); a click there reaches
// the bar.
#pragma once

#include "desktop_services.h"

#include <span>
#include <string>

namespace desktop {

struct SoftKey {
    WORD command = 0;    // sent to the owner as WM_COMMAND
    std::wstring label;  // may be blank: the key is there but shows nothing
    bool enabled = true;
};

// Creates the bar for the top-level owner, one push button per key from left
// to right; null if it could not be made. It lives as long as the owner.
HWND CreateSoftKeyBar(HWND owner, std::span<const SoftKey> keys);

}  // namespace desktop

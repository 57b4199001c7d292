// The soft-key bar on desktop Windows. The device's bar is a pop-up of the
// shell's along the screen's bottom edge, above which the program's window
// sits; here it is an owned pop-up laid over a strip that the owner's frame
// gives up at its bottom edge, so the owner's client area no longer includes
// it and the bar moves, hides and goes with its owner. The owner also draws a
// picture of the bar on that strip, for a system that may stack the owner
// over it (Wine on its own virtual desktop); a click there reaches the bar.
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

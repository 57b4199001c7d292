// The soft-key bar: a pop-up window of its own on the screen's bottom row,
// owned by the window it serves, with a left and a right key. Pressing a key
// sends its command to the owner as WM_COMMAND.
#pragma once

#include "device.h"
#include "host/text/cell_canvas.h"

#include <string>
#include <vector>

namespace host {

struct SoftKey {
    WORD command = 0;
    std::u16string label;
    bool enabled = true;
};

struct SoftKeyBar {
    HWND owner = nullptr;
    std::vector<SoftKey> keys;
};

// Creates the bar window for the owner, shown unless `hidden` (the request's
// SHCMBF_HIDDEN: a hidden bar is not drawn); null if it could not be made.
HWND CreateSoftKeyBar(HWND owner, std::vector<SoftKey> keys, bool hidden = false);
const SoftKeyBar* FindSoftKeyBar(HWND bar);
// The bar serving a top-level window, or null.
HWND SoftKeyBarOf(HWND owner);

// The phone's soft keys (0 left, 1 right) as the keyboard delivers them: a key
// press posted to the bar of the active window.
void PressSoftKey(int index);

// Paints the bar at `rect` (in screen cells) into the phone's cells, in the
// rows the canvas draws: two keys of equal width, one under each half of
// the screen, each with its label centred (a blank label leaves the key
// showing, empty). `text` is storage kept from painting to painting.
void PaintSoftKeyBar(Canvas& cells, const SoftKeyBar& bar, const RECT& rect, std::u32string& text);

}  // namespace host

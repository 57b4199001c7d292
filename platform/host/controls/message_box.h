// Message boxes: a pop-up over its owner with a caption and a text, run in a
// loop of its own until the user (or the device script) dismisses it.
#pragma once

#include "device.h"
#include "host/base/phone.h"
#include "host/text/cell_canvas.h"

#include <functional>
#include <string>

namespace host {

struct MessageBoxInfo {
    HWND box = nullptr;
    HWND owner = nullptr;
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
    bool operator==(const MessageBoxInfo&) const = default;
};

// Told when a box opens, before its loop runs (the script prints it; the
// screen draws it).
void SetMessageBoxObserver(std::function<void(const MessageBoxInfo&)> observer);

// The box on top, if one is open.
const MessageBoxInfo* OpenMessageBox();

// Dismisses the open box as its OK button would.
void DismissMessageBox();

// The kind of icon a box's type asks for ("error", "warning", "info",
// "question"), or null for none, as the screen and the script show it.
const char* MessageBoxIconKind(UINT type);

// Paints the box into the phone's cells, centred in the work area, over
// whatever is under it.
void PaintMessageBox(Canvas& cells, const MessageBoxInfo& box, const ScreenGeometry& screen);

}  // namespace host

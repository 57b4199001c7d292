// What the phone's screen shows, as a picture in cells: the title line, the
// windows of the work area and the soft-key bar, with the caret. Built from
// the window records alone, so any front end (the terminal, a test) can show
// it.
#pragma once

#include "host/terminal/cell_canvas.h"

namespace host {

struct PictureOptions {
    bool unicode = true;  // box-drawing and block characters; ASCII otherwise
};

// The phone's screen as it stands now, at the device's size.
PhonePicture PaintPhone(const PictureOptions& options);

}  // namespace host

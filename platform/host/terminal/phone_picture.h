// What the phone's screen shows, as a picture in cells: the title line, the
// windows of the work area and the soft-key bar, with the caret. Built from
// the window records alone, so any front end (the terminal, a test) can show
// it.
#pragma once

#include "host/controls/edit_model.h"
#include "host/terminal/cell_canvas.h"

#include <string>
#include <vector>

namespace host {

struct SoftKeyBar;

struct PictureOptions {
    bool unicode = true;  // box-drawing and block characters; ASCII otherwise
};

// Paints the phone's screen again and again into one picture: a screen
// redrawn at every tick keeps its storage (and the painter's) from one
// picture to the next.
class PhonePainter {
public:
    // The phone's screen as it stands now, at the device's size; valid until
    // the next Paint.
    const PhonePicture& Paint(const PictureOptions& options);

private:
    void PaintWindow(HWND handle);
    void PaintEdit(HWND handle, const EditModel& model);
    void PaintSoftKeys(HWND handle, const SoftKeyBar& bar);

    Canvas canvas_{0, 0, true};
    std::vector<HWND> topLevel_;
    std::vector<EditRow> editRows_;
    std::u32string text_;
};

}  // namespace host

// The device's "edit" window class: its window procedure keeps one EditModel
// for each edit window, from WM_NCCREATE to WM_NCDESTROY, and turns the
// window's messages into calls on it.
#pragma once

#include "device.h"
#include "host/controls/edit_model.h"
#include "host/text/cell_canvas.h"

#include <string>
#include <vector>

namespace host {

LRESULT CALLBACK EditWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The model behind an edit window, for the screen to draw; null for any other
// window.
const EditModel* FindEditModel(HWND hwnd);

// What painting a view keeps from one painting to the next, so that a screen
// painted at every tick allocates nothing.
struct EditPaintStore {
    std::vector<EditRow> rows;
    std::u32string text;
};

// Paints the view at `rect` (in screen cells) into the phone's cells, in the
// rows the canvas draws, with the caret where the view has the focus.
void PaintEditControl(Canvas& cells, const EditModel& model, const RECT& rect, bool focused, EditPaintStore& store);

}  // namespace host

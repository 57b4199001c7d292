// The device's "edit" window class: its window procedure keeps one EditModel
// for each edit window, from WM_NCCREATE to WM_NCDESTROY, and turns the
// window's messages into calls on it.
#pragma once

#include "device.h"
#include "host/controls/edit_model.h"

namespace host {

LRESULT CALLBACK EditWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The model behind an edit window, for the screen to draw; null for any other
// window.
const EditModel* FindEditModel(HWND hwnd);

}  // namespace host

// The program's report view as the headless front-ends find it: the edit
// control of the main window (the oldest top-level window that no other
// window owns).
#pragma once

#include "device.h"

#include <string>

namespace host {

// Null while the main window, or its view, does not exist.
HWND FindReportView();
// The view's text into `text`, which keeps its storage; false (and `text`
// empty) while there is no view.
bool ReadReportView(std::u16string& text);

}  // namespace host

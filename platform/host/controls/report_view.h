// The program's report view as the headless front-ends find it: the edit
// control of the main window (the oldest top-level window that no other
// window owns).
#pragma once

#include "device.h"

namespace host {

HWND FindMainWindow();
// Null while the main window, or its view, does not exist.
HWND FindReportView();

}  // namespace host

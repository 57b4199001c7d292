// Starting the host device, and starting it again: the parts that every wing
// keeps are put back as the device has them when it is switched on.
#pragma once

namespace host {

// The device as it is switched on: a fresh window system with the device's
// own classes (the edit control, the soft-key bar, the message box). The
// start-up code calls it once, before the program runs.
void StartDevice();

// Forgets every window, class, timer and queued message, and starts the
// device again: for tests that run the program more than once in one process.
void ResetDevice();

}  // namespace host

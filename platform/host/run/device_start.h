// Starting the host device, and starting it again: the parts that every wing
// keeps are put back as the device has them when it is switched on.
#pragma once

namespace host {

// The process made ready before anything else runs: stop signals held for
// the kernel wait, SIGPIPE ignored (a write to a closed pipe fails with
// EPIPE, which the writer reports), and standard input, output and error
// open. One that was closed is given /dev/null for reading only, so that
// writes to it still fail (EBADF) and no file the device opens later can
// take its number.
void PrepareProcess();

// Ends the process with `status` once its run is over. What a run holds that
// others can see (the registry's files, the terminal's state) its owners have
// let go already; what is left (the windows, the modules, the device's own
// records) is memory, which the kernel takes back whole, so it is not taken
// apart piece by piece first. C's buffered streams are flushed. A sanitizer
// build ends the ordinary way, so that its leak check still looks.
[[noreturn]] void EndProcess(int status);

// The device as it is switched on: a fresh window system with the device's
// own classes (the edit control, the soft-key bar, the message box). The
// start-up code calls it once, before the program runs.
void StartDevice();

// Forgets every window, class, timer and queued message, and starts the
// device again: for tests that run the program more than once in one process.
void ResetDevice();

}  // namespace host

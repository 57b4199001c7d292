// Running the program once the device is set up: WinMain called with the
// device waiting on a front-end's events, and what became of a start that
// found a copy already running.
#pragma once

#include "host/base/event_source.h"
#include "host/win32_api.h"

#include <string_view>

namespace host {

// The program as loaded: its module, and where it starts.
struct Program {
    HINSTANCE instance = nullptr;
    int (*entry)(HINSTANCE, HINSTANCE, LPWSTR, int) = nullptr;
};

// Runs the program with the device waiting on `events` whenever it is idle,
// and returns its exit code. A start whose look-up found a copy that ended
// before it answered starts again, as if it had not found it: it created
// nothing meanwhile.
int RunProgram(const Program& program, EventSource& events);

// Whether this start found a copy running and brought it to the front.
bool HandedOver();

// Whether this start found a copy running and brought none to the front.
bool HandOverFailed();

// A start that found a copy running says so; `rest` says what became of the
// start. Nothing is said otherwise.
void SayBroughtToFront(std::string_view rest);

// A start that found a running copy that never answered says so, naming it,
// and ends with kNoAnswerStatus; nothing else happened. One stopped by a
// signal while it waited for the answer says so too, and ends as a stop
// does. Otherwise nothing is said and `exitCode` is returned as it was.
int SayWhyNotHandedOver(int exitCode);

}  // namespace host

// A run at a terminal: the phone's screen drawn in it, on the real clock,
// for a person to use with the keys.
#pragma once

#include "host/options/device_options.h"
#include "host/run/program_run.h"

namespace host {

// Shows the phone's screen until the program ends and returns the run's
// exit status: the program's own, kDeviceErrorStatus when the terminal
// cannot be drawn on or the registry named cannot be used, or
// kNoAnswerStatus when a running copy did not answer.
int RunTerminal(const Program& program, const DeviceOptions& options);

}  // namespace host

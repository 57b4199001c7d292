// A script run: the device script read and parsed whole, then played on a
// virtual clock with the program, its events and report views on standard
// output.
#pragma once

#include "host/options/device_options.h"
#include "host/run/program_run.h"

namespace host {

// Plays the script --device-script names and returns the run's exit status:
// the program's own, or kDeviceErrorStatus, kOutputErrorStatus or
// kNoAnswerStatus, each said on standard error.
int RunScript(const Program& program, const DeviceOptions& options);

}  // namespace host

// The unseen run: neither a terminal nor a script nor a status bar, so the
// program runs on the real clock with nobody to see it, until it is stopped.
#pragma once

#include "host/options/device_options.h"
#include "host/run/program_run.h"

namespace host {

// Runs the program until it ends and returns the run's exit status: the
// program's own, kDeviceErrorStatus when the registry named cannot be used,
// or kNoAnswerStatus when a running copy did not answer.
int RunUnseen(const Program& program, const DeviceOptions& options);

}  // namespace host

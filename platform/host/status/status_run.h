// A status-bar run (--device-status): lines for a desktop status bar from
// the report view, on the real clock.
#pragma once

#include "host/options/device_options.h"
#include "host/run/program_run.h"

namespace host {

// Writes the bar's lines until the program ends and returns the run's exit
// status: the program's own, or kDeviceErrorStatus when the registry named
// cannot be used.
int RunStatusBar(const Program& program, const DeviceOptions& options);

}  // namespace host

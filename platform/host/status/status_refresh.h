// --device-refresh: a Refresh asked of the running status-bar runs, from a
// start that runs no program.
#pragma once

#include "host/options/device_options.h"

namespace host {

// Asks this user's status-bar runs (every user's with --device-all-users,
// as root) for a Refresh, says on standard output how many were reached,
// and returns 0, kNothingRefreshedStatus when none was, or
// kDeviceErrorStatus when --device-all-users is asked for without root.
int RunRefresh(const DeviceOptions& options);

}  // namespace host

// The host start-up's command-line options, read before it calls WinMain:
// they choose how the device runs. The program itself takes no command line,
// so an argument that is no option is refused.
#pragma once

#include "host/base/result.h"
#include "host/options/status_format.h"
#include "host/power/sysfs_power_source.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace host {

struct DeviceOptions {
    std::optional<std::string> scriptPath;  // "-" = standard input
    enum class Power { Default, Real, Simulated } power = Power::Default;
    uint32_t speed = 1;
    std::filesystem::path sysfsRoot = kSystemPowerSupplyRoot;
    // The registry of running copies; none given: the user's own for a run
    // on the real clock, none at all (a device of its own) for a script.
    std::optional<std::filesystem::path> registryFolder;
    bool status = false;  // --device-status: lines for a status bar
    std::optional<StatusFormat> statusFormat;  // --device-status-format; JSON lines if not given
    bool refresh = false;   // --device-refresh: ask the status-bar runs for a Refresh, and end
    bool allUsers = false;  // --device-all-users: every user's (root only)
    bool help = false;     // --help, -h
    bool version = false;  // --version
    bool failSoftKeys = false;  // --device-fail softkeys
    bool failView = false;      // --device-fail view
    bool failClass = false;     // --device-fail class
    bool failWindow = false;    // --device-fail window

    bool operator==(const DeviceOptions&) const = default;
};

// argv[0] is the program's own name and is skipped. Each option takes its
// value as the next argument or after "=" (--device-speed=4). Repeating an
// option is allowed and the last one counts, except for --device-script: one
// run plays one script. A failure's message says what is wrong with the
// arguments.
Result<DeviceOptions> ParseDeviceOptions(int argc, const char* const* argv);

}  // namespace host

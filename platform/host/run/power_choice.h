// The power source a run's options name, and the device on the real clock
// that the terminal, the status bar and the unseen run share.
#pragma once

#include "host/base/device_clock.h"
#include "host/options/device_options.h"
#include "host/power/power_source.h"
#include "host/power/simulated_battery.h"

#include <memory>

namespace host {

// The source --device-power and --device-sysfs choose, on `clock`. A
// power-supply folder that was asked for and gives no reading is said at
// once on standard error: otherwise it would show only as "cannot tell".
std::unique_ptr<PowerSource> ChosenPowerSource(const DeviceOptions& options, const DeviceClock& clock);

// The device on the kernel's monotonic clock (sped up as asked), with the
// power source and the injected failures the options name.
struct RealTimeDevice {
    MonotonicClock& clock;
    SimulatedBattery* simulated;  // the battery a person can move, if simulated
};

RealTimeDevice SetUpRealTimeDevice(const DeviceOptions& options);

}  // namespace host

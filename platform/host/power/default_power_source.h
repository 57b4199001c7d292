// The source a device starts with when no option names one.
#pragma once

#include "host/base/device_clock.h"
#include "host/power/power_source.h"

#include <filesystem>
#include <memory>

namespace host {

// The machine's own battery when it has one under sysfsRoot, else a simulated
// one running on the clock (which must outlive the source).
std::unique_ptr<PowerSource> MakeDefaultPowerSource(const DeviceClock& clock,
                                                    const std::filesystem::path& sysfsRoot);

}  // namespace host

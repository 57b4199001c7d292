/*
 * Chooses the real battery if the folder lists one at the time of the call, and otherwise a
 * simulated one driven by the clock.
 */
#include "host/power/default_power_source.h"

#include "host/power/simulated_battery.h"
#include "host/power/sysfs_power_source.h"

namespace host {

std::unique_ptr<PowerSource> MakeDefaultPowerSource(const DeviceClock& clock, const std::filesystem::path& sysfsRoot)
{
    if (SysfsPowerSource::HasSystemBattery(sysfsRoot))
        return std::make_unique<SysfsPowerSource>(sysfsRoot);
    return std::make_unique<SimulatedBattery>(clock);
}

}  // namespace host

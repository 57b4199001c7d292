#include "host/run/power_choice.h"

#include "host/base/file_output.h"
#include "host/base/phone.h"
#include "host/power/default_power_source.h"
#include "host/power/sysfs_power_source.h"
#include "host/text/shown_text.h"

#include <string>

namespace host {

namespace {

void SayOfPowerSupplyFolder(const DeviceOptions& options)
{
    bool named = options.power == DeviceOptions::Power::Real ||
                 options.sysfsRoot != std::filesystem::path(kSystemPowerSupplyRoot);
    if (!named)
        return;
    if (auto problem = SysfsPowerSource::Problem(options.sysfsRoot))
        WriteToStandardError("pellworth: device: the power-supply folder " + ShownText(options.sysfsRoot.native()) + " " +
                             *problem + "\n");
}

}  // namespace

std::unique_ptr<PowerSource> ChosenPowerSource(const DeviceOptions& options, const DeviceClock& clock)
{
    SayOfPowerSupplyFolder(options);
    switch (options.power) {
    case DeviceOptions::Power::Real:
        return std::make_unique<SysfsPowerSource>(options.sysfsRoot);
    case DeviceOptions::Power::Simulated:
        return std::make_unique<SimulatedBattery>(clock);
    case DeviceOptions::Power::Default:
        break;
    }
    return MakeDefaultPowerSource(clock, options.sysfsRoot);
}

RealTimeDevice SetUpRealTimeDevice(const DeviceOptions& options)
{
    PhoneSettings& device = Phone();
    device.failures.softKeyBar = options.failSoftKeys;
    device.failures.editControl = options.failView;
    device.failures.windowClass = options.failClass;
    device.failures.mainWindow = options.failWindow;
    auto clock = std::make_unique<MonotonicClock>(options.speed);
    MonotonicClock& monotonic = *clock;
    device.SetClock(std::move(clock));
    std::unique_ptr<PowerSource> power = ChosenPowerSource(options, monotonic);
    auto* simulated = dynamic_cast<SimulatedBattery*>(power.get());
    SetPowerSource(std::move(power));
    return RealTimeDevice{monotonic, simulated};
}

}  // namespace host

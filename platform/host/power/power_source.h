// Where the host device's power status comes from: one reading, the sources
// that produce it, and the source the device currently reports.
#pragma once

#include "device.h"
#include "host/base/device_clock.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace host {

// The battery part of the device's power record (the backup battery is never
// known on this device).
struct PowerReading {
    BYTE acLineStatus = AC_LINE_UNKNOWN;
    BYTE batteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    BYTE batteryFlag = BATTERY_FLAG_UNKNOWN;
    DWORD batteryLifeTime = BATTERY_LIFE_UNKNOWN;
    DWORD batteryFullLifeTime = BATTERY_LIFE_UNKNOWN;

    bool operator==(const PowerReading&) const = default;
};

// The device's charge bands: high above 66%, low below 33%, critical below 5%
// (critical replaces low: one band at a time), nothing in between; plus the
// charging bit. An unknown level gives BATTERY_FLAG_UNKNOWN.
BYTE BatteryFlagFor(BYTE batteryLifePercent, bool charging);

class PowerSource {
public:
    virtual ~PowerSource();
    virtual PowerReading Read() = 0;
    // A short line for the terminal's status line.
    std::string Describe() const
    {
        std::string line;
        DescribeInto(line);
        return line;
    }
    // The same into `line`, in the storage it has: the terminal, drawing it
    // at every tick, allocates nothing for it.
    virtual void DescribeInto(std::string& line) const = 0;
};

// A reading set directly (tests, the device script). It reports the two
// values exactly as given; the flag follows from them (charging while on
// external power and not full) and the times are unknown, as nothing implies
// them.
class FixedPowerReading final : public PowerSource {
public:
    void Set(BYTE acLineStatus, BYTE batteryLifePercent);
    PowerReading Read() override;
    void DescribeInto(std::string& line) const override;

private:
    BYTE acLineStatus_ = AC_LINE_UNKNOWN;
    BYTE batteryLifePercent_ = BATTERY_PERCENTAGE_UNKNOWN;
};

// The source GetSystemPowerStatusEx reads. Null until set; null again sets
// "nothing known".
void SetPowerSource(std::unique_ptr<PowerSource> source);
PowerSource* CurrentPowerSource();

// The device's cache of the battery driver's answer: the reading of the last
// call that asked for fresh values, which a call that does not ask is given.
// Empty until the first reading of the current source.
std::optional<PowerReading>& CachedPowerReading();

}  // namespace host

#include "host/power/power_source.h"

namespace host {

namespace {

constexpr BYTE kFullPercent = 100;
constexpr BYTE kHighAbove = 66;
constexpr BYTE kLowBelow = 33;
constexpr BYTE kCriticalBelow = 5;

std::unique_ptr<PowerSource>& CurrentSourceSlot()
{
    static std::unique_ptr<PowerSource> source;
    return source;
}

std::string PercentText(BYTE percent)
{
    return percent == BATTERY_PERCENTAGE_UNKNOWN ? std::string("level unknown") : std::to_string(percent) + "%";
}

std::string AcLineText(BYTE acLineStatus)
{
    switch (acLineStatus) {
    case AC_LINE_OFFLINE:
        return "on battery";
    case AC_LINE_ONLINE:
        return "on charger";
    case AC_LINE_BACKUP_POWER:
        return "on backup power";
    case AC_LINE_UNKNOWN:
        return "power line unknown";
    default:
        return "power line " + std::to_string(acLineStatus);
    }
}

}  // namespace

BYTE BatteryFlagFor(BYTE batteryLifePercent, bool charging)
{
    if (batteryLifePercent > kFullPercent)
        return BATTERY_FLAG_UNKNOWN;
    BYTE flag = 0;
    if (batteryLifePercent > kHighAbove)
        flag = BATTERY_FLAG_HIGH;
    else if (batteryLifePercent < kCriticalBelow)
        flag = BATTERY_FLAG_CRITICAL;
    else if (batteryLifePercent < kLowBelow)
        flag = BATTERY_FLAG_LOW;
    if (charging)
        flag |= BATTERY_FLAG_CHARGING;
    return flag;
}

PowerSource::~PowerSource() = default;

void FixedPowerReading::Set(BYTE acLineStatus, BYTE batteryLifePercent)
{
    acLineStatus_ = acLineStatus;
    batteryLifePercent_ = batteryLifePercent;
}

PowerReading FixedPowerReading::Read()
{
    PowerReading reading;
    reading.acLineStatus = acLineStatus_;
    reading.batteryLifePercent = batteryLifePercent_;
    const bool charging = acLineStatus_ == AC_LINE_ONLINE && batteryLifePercent_ < kFullPercent;
    reading.batteryFlag = BatteryFlagFor(batteryLifePercent_, charging);
    return reading;
}

std::string FixedPowerReading::Describe() const
{
    return "fixed reading, " + AcLineText(acLineStatus_) + ": " + PercentText(batteryLifePercent_);
}

void SetPowerSource(std::unique_ptr<PowerSource> source)
{
    CurrentSourceSlot() = std::move(source);
    // A new source has not been read yet: nothing of the old one is kept.
    CachedPowerReading().reset();
}

std::optional<PowerReading>& CachedPowerReading()
{
    static std::optional<PowerReading> cached;
    return cached;
}

PowerSource* CurrentPowerSource()
{
    return CurrentSourceSlot().get();
}

}  // namespace host

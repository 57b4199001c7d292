/*
 * Holds the process's one current power source and the cached reading taken from it, and gives the
 * charge-band rule and a source whose values are set by hand. GetSystemPowerStatusEx reads through
 * CurrentPowerSource and stores the result in CachedPowerReading. SetPowerSource empties that
 * cache, so the next call reads the new source even without asking for fresh values.
 */
#include "host/power/power_source.h"

#include <charconv>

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

// A number appended in place, so a line kept between drawings allocates
// nothing.
void AppendNumber(std::string& line, unsigned number)
{
    // Ten digits hold the largest 32-bit value, so the conversion cannot run out of room.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    line.append(digits, end);
}

void AppendPercent(std::string& line, BYTE percent)
{
    if (percent == BATTERY_PERCENTAGE_UNKNOWN) {
        line += "level unknown";
        return;
    }
    AppendNumber(line, percent);
    line += '%';
}

void AppendAcLine(std::string& line, BYTE acLineStatus)
{
    switch (acLineStatus) {
    case AC_LINE_OFFLINE: line += "on battery"; return;
    case AC_LINE_ONLINE: line += "on charger"; return;
    case AC_LINE_BACKUP_POWER: line += "on backup power"; return;
    case AC_LINE_UNKNOWN: line += "power line unknown"; return;
    default:
        line += "power line ";
        AppendNumber(line, acLineStatus);
    }
}

}  // namespace

BYTE BatteryFlagFor(BYTE batteryLifePercent, bool charging)
{
    // Covers every level above 100, not just the unknown marker; the charging bit is then left
    // out.
    if (batteryLifePercent > kFullPercent)
        return BATTERY_FLAG_UNKNOWN;
    BYTE flag = 0;
    // Critical is tested before low because a level of 4 is under both limits; 33 to 66 leaves the
    // flag 0.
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
    // Backup power does not count as charging, nor does an unknown level, which is above 100.
    const bool charging = acLineStatus_ == AC_LINE_ONLINE && batteryLifePercent_ < kFullPercent;
    reading.batteryFlag = BatteryFlagFor(batteryLifePercent_, charging);
    return reading;
}

void FixedPowerReading::DescribeInto(std::string& line) const
{
    line.assign("fixed reading, ");
    AppendAcLine(line, acLineStatus_);
    line += ": ";
    AppendPercent(line, batteryLifePercent_);
}

void SetPowerSource(std::unique_ptr<PowerSource> source)
{
    // Destroys the previous source, so pointers obtained earlier from CurrentPowerSource end here.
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

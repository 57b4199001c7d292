// GetSystemPowerStatusEx: the device's power record, from the current source.
#include "device.h"
#include "host/base/call_record.h"
#include "host/base/phone.h"
#include "host/power/power_source.h"

namespace {
BOOL ServeGetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate)
{
    if (pSystemPowerStatusEx == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    // The power driver did not answer: the call fails and the record is
    // left as it was.
    if (host::Phone().failures.powerStatus) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    // With fUpdate the device asks the battery driver afresh; without, it
    // answers from its cache, which holds what the last fresh call read (the
    // first call of all reads the driver, as the cache is then empty).
    std::optional<host::PowerReading>& cached = host::CachedPowerReading();
    if (fUpdate || !cached) {
        host::PowerSource* source = host::CurrentPowerSource();
        cached = source ? source->Read() : host::PowerReading{};
    }
    const host::PowerReading reading = *cached;

    // Whole-record assignment: reserved bytes come out 0, none left as found.
    SYSTEM_POWER_STATUS_EX record{};
    record.ACLineStatus = reading.acLineStatus;
    record.BatteryFlag = reading.batteryFlag;
    record.BatteryLifePercent = reading.batteryLifePercent;
    record.BatteryLifeTime = reading.batteryLifeTime;
    record.BatteryFullLifeTime = reading.batteryFullLifeTime;
    // The device has no backup battery to report on.
    record.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    record.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    record.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    record.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    *pSystemPowerStatusEx = record;
    return TRUE;
}
}  // namespace

BOOL WINAPI GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate)
{
    host::ApiCall call("GetSystemPowerStatusEx", pSystemPowerStatusEx, fUpdate);
    return call.Returns(ServeGetSystemPowerStatusEx(pSystemPowerStatusEx, fUpdate));
}

// GetSystemPowerStatusEx: the device's power record, from the current source.
#include "device.h"
#include "host/device/call_record.h"
#include "host/device/host_device.h"
#include "host/power/power_source.h"

namespace {
BOOL ServeGetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate)
{
    // Every read is fresh, so fUpdate has nothing to choose between.
    static_cast<void>(fUpdate);
    if (pSystemPowerStatusEx == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    // The power driver did not answer: the call fails and the record is
    // left as it was.
    if (host::Device().failures.powerStatus) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    host::PowerSource* source = host::CurrentPowerSource();
    const host::PowerReading reading = source ? source->Read() : host::PowerReading{};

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
    host::DeviceCall call("GetSystemPowerStatusEx", pSystemPowerStatusEx, fUpdate);
    return call.Returns(ServeGetSystemPowerStatusEx(pSystemPowerStatusEx, fUpdate));
}

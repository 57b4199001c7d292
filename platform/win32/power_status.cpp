// GetSystemPowerStatusEx over desktop Windows' GetSystemPowerStatus.
#include "desktop_services.h"

BOOL WINAPI GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate)
{
    // Desktop Windows always reads the current status.
    static_cast<void>(fUpdate);
    if (pSystemPowerStatusEx == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SYSTEM_POWER_STATUS desktop{};
    if (!GetSystemPowerStatus(&desktop))
        return FALSE;  // the caller's record is left as it was, with the error set by the system

    // Whole-record assignment: reserved bytes come out 0. Desktop's fourth
    // byte is the battery saver flag, which the device's record reserves.
    SYSTEM_POWER_STATUS_EX record{};
    record.ACLineStatus = desktop.ACLineStatus;
    record.BatteryFlag = desktop.BatteryFlag;
    record.BatteryLifePercent = desktop.BatteryLifePercent;
    record.BatteryLifeTime = desktop.BatteryLifeTime;
    record.BatteryFullLifeTime = desktop.BatteryFullLifeTime;
    // Desktop Windows knows of no backup battery.
    record.BackupBatteryFlag = BATTERY_FLAG_UNKNOWN;
    record.BackupBatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    record.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    record.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    *pSystemPowerStatusEx = record;
    return TRUE;
}

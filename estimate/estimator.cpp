#include "estimator.h"

#include "report.h"

LONG g_minutesRunning = 0;
LONG g_highestLevel = 0;
LONG g_chargeRefreshes = 0;

// The report's pieces, in the order they are written. A "\n" becomes a line
// break in the view; every line after the first begins with a space.
static const WCHAR c_charging[] = TEXT(" charging ");
static const WCHAR c_battery[] = TEXT(" battery");
static const WCHAR c_level[] = TEXT(" level : %1!d!%%\n ");
static const WCHAR c_startLevel[] = TEXT("start level : %1!d!%%\n ");
static const WCHAR c_lastingDays[] = TEXT("the battery is full and i think we are going to last 3 days\n ");
static const WCHAR c_timeRunningHours[] = TEXT("time running: %1!d!h");
static const WCHAR c_minutesOfHour[] = TEXT(":%1!d!m\n ");
static const WCHAR c_timeLeftHours[] = TEXT("time left: %1!d!h");
static const WCHAR c_closingNote[] = TEXT("\nthe longer i run, the better this guess gets");

// A full battery leaves nothing to estimate from (and 100 - level would be 0).
static const LONG c_fullLevel = 100;
// Each percent the highest level lies below full counts as this many minutes.
static const LONG c_backlogMinutesPerPercent = 25;
// Beyond three days of time left the report says so in words.
static const LONG c_threeDaysMinutes = 3 * 24 * 60;

// Minutes until the level reaches 1 percent, at the rate seen so far. The
// rate is truncated to whole minutes per percent before it is multiplied.
static LONG EstimateMinutesLeft(LONG level)
{
    LONG minutesOnBattery = g_minutesRunning - g_chargeRefreshes;
    LONG backlog = (c_fullLevel - g_highestLevel) * c_backlogMinutesPerPercent;
    LONG minutesPerPercent = (minutesOnBattery + backlog) / (c_fullLevel - level);
    return minutesPerPercent * (level - 1);
}

void RefreshEstimate()
{
    // Should the read fail, the record says "cannot tell" rather than
    // whatever the stack held.
    SYSTEM_POWER_STATUS_EX status = {};
    status.ACLineStatus = AC_LINE_UNKNOWN;
    status.BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    GetSystemPowerStatusEx(&status, TRUE);

    LONG level = status.BatteryLifePercent;
    if (level == c_fullLevel)
        return;

    ClearReport();
    if (status.ACLineStatus == AC_LINE_ONLINE) {
        ReportFormat(c_charging);
        g_chargeRefreshes++;
    }
    if (status.ACLineStatus == AC_LINE_OFFLINE)
        ReportFormat(c_battery);

    ReportFormat(c_level, level);
    ReportFormat(c_startLevel, g_highestLevel);
    if (level > g_highestLevel)
        g_highestLevel = level;

    LONG minutesLeft = EstimateMinutesLeft(level);
    if (minutesLeft > c_threeDaysMinutes)
        ReportFormat(c_lastingDays);

    ReportFormat(c_timeRunningHours, g_minutesRunning / 60);
    ReportFormat(c_minutesOfHour, g_minutesRunning % 60);
    ReportFormat(c_timeLeftHours, minutesLeft / 60);
    ReportFormat(c_minutesOfHour, minutesLeft % 60);
    ReportFormat(c_closingNote);
}

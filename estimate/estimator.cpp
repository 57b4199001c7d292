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
// A line of its own, ending like the others in a break and the next line's
// space, so that the report reads one statement a line.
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

// The device's processor works in 32-bit two's complement: a result beyond
// the range wraps around. Done in unsigned arithmetic, the wrap is defined
// here too, so a run of any length computes what the device would.
static LONG WrapAdd(LONG a, LONG b)
{
    return (LONG)((ULONG)a + (ULONG)b);
}

static LONG WrapSubtract(LONG a, LONG b)
{
    return (LONG)((ULONG)a - (ULONG)b);
}

static LONG WrapMultiply(LONG a, LONG b)
{
    return (LONG)((ULONG)a * (ULONG)b);
}

// Truncates toward zero. The one quotient out of range, the lowest value
// over -1, wraps to itself, as the device's division routine gives it.
static LONG WrapDivide(LONG a, LONG b)
{
    if (b == -1)
        return WrapSubtract(0, a);
    return a / b;
}

// Minutes until the level reaches 1 percent, at the rate seen so far. The
// rate is truncated to whole minutes per percent before it is multiplied.
static LONG EstimateMinutesLeft(LONG level)
{
    LONG minutesOnBattery = WrapSubtract(g_minutesRunning, g_chargeRefreshes);
    LONG backlog = WrapMultiply(WrapSubtract(c_fullLevel, g_highestLevel), c_backlogMinutesPerPercent);
    LONG minutesPerPercent = WrapDivide(WrapAdd(minutesOnBattery, backlog), WrapSubtract(c_fullLevel, level));
    return WrapMultiply(minutesPerPercent, WrapSubtract(level, 1));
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
        g_chargeRefreshes = WrapAdd(g_chargeRefreshes, 1);
    }
    if (status.ACLineStatus == AC_LINE_OFFLINE)
        ReportFormat(c_battery);

    ReportFormat(c_level, level);
    ReportFormat(c_startLevel, g_highestLevel);
    // Only a real level is taken in: one reading of "cannot tell" (255) must
    // not stand as the highest level for the rest of the run.
    if (level > g_highestLevel && level < c_fullLevel)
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

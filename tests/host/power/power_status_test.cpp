// GetSystemPowerStatusEx: the 24-byte record, filled from the device's
// current power source.
#include "device.h"
#include "host/power/default_power_source.h"
#include "host/power/power_source.h"
#include "host/power/simulated_battery.h"
#include "support/power_reading_print.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <stdlib.h>

namespace {

// Each test starts without a power source and leaves none behind.
class PowerStatusTest : public testing::Test {
protected:
    // The power source is shared by the whole process, so it is cleared before a test as well as
    // after, and no test sees the source or the reading another one used.
    void SetUp() override { host::SetPowerSource(nullptr); }
    void TearDown() override { host::SetPowerSource(nullptr); }

    host::FixedPowerReading& UseFixedReading()
    {
        // SetPowerSource takes ownership, so the reference is taken before the move. It lets a
        // test change the reading while the source is installed, and is good only until the next
        // SetPowerSource call.
        auto fixed = std::make_unique<host::FixedPowerReading>();
        host::FixedPowerReading& reading = *fixed;
        host::SetPowerSource(std::move(fixed));
        return reading;
    }

    // The record as the call leaves it, starting from bytes no field uses.
    static SYSTEM_POWER_STATUS_EX Query(BOOL update = TRUE)
    {
        SYSTEM_POWER_STATUS_EX record;
        // Bytes of 0xA5 make a field the call forgot to write show up as 165 or a large number,
        // where zeroed memory would let a missing Reserved1 = 0 pass.
        std::memset(&record, 0xA5, sizeof record);
        EXPECT_EQ(GetSystemPowerStatusEx(&record, update), TRUE);
        return record;
    }
};

// Holds whatever the source is: the seven fields checked here do not come from the power reading.
void ExpectBackupUnknownAndReservedZero(const SYSTEM_POWER_STATUS_EX& record, const std::string& context)
{
    EXPECT_EQ(record.Reserved1, 0) << context;
    EXPECT_EQ(record.Reserved2, 0) << context;
    EXPECT_EQ(record.Reserved3, 0) << context;
    EXPECT_EQ(record.BackupBatteryFlag, BATTERY_FLAG_UNKNOWN) << context;
    EXPECT_EQ(record.BackupBatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN) << context;
    EXPECT_EQ(record.BackupBatteryLifeTime, BATTERY_LIFE_UNKNOWN) << context;
    EXPECT_EQ(record.BackupBatteryFullLifeTime, BATTERY_LIFE_UNKNOWN) << context;
}

TEST_F(PowerStatusTest, FixedReadingFillsTheWholeRecord)
{
    // Typed as BYTE and constexpr, so that an OR such as kCritical | kCharging, which has type
    // int, is still a constant that braces accept for a BYTE member.
    constexpr BYTE kLow = BATTERY_FLAG_LOW;
    constexpr BYTE kHigh = BATTERY_FLAG_HIGH;
    constexpr BYTE kCritical = BATTERY_FLAG_CRITICAL;
    constexpr BYTE kCharging = BATTERY_FLAG_CHARGING;
    // The levels sit on the edges of the bands: critical up to 4, low from 5 to 32, no flag from
    // 33 to 66, high from 67. Charging is added only when the line is online and the level is
    // known and below 100. A level of 150 is passed on as it is, but its flag is unknown.
    const struct {
        BYTE ac;
        BYTE level;
        BYTE flag;
    } cases[] = {
        {AC_LINE_OFFLINE, 0, kCritical},
        {AC_LINE_OFFLINE, 4, kCritical},
        {AC_LINE_OFFLINE, 5, kLow},
        {AC_LINE_OFFLINE, 32, kLow},
        {AC_LINE_OFFLINE, 33, 0},
        {AC_LINE_OFFLINE, 66, 0},
        {AC_LINE_OFFLINE, 67, kHigh},
        {AC_LINE_OFFLINE, 100, kHigh},
        {AC_LINE_OFFLINE, 255, BATTERY_FLAG_UNKNOWN},
        {AC_LINE_ONLINE, 0, kCritical | kCharging},
        {AC_LINE_ONLINE, 50, kCharging},
        {AC_LINE_ONLINE, 99, kHigh | kCharging},
        {AC_LINE_ONLINE, 100, kHigh},
        {AC_LINE_ONLINE, 255, BATTERY_FLAG_UNKNOWN},
        {AC_LINE_BACKUP_POWER, 50, 0},
        {AC_LINE_UNKNOWN, 0, kCritical},
        {AC_LINE_UNKNOWN, 100, kHigh},
        {AC_LINE_UNKNOWN, 255, BATTERY_FLAG_UNKNOWN},
        {AC_LINE_OFFLINE, 150, BATTERY_FLAG_UNKNOWN},  // not a level: no band fits
    };
    host::FixedPowerReading& fixed = UseFixedReading();
    for (const auto& c : cases) {
        const std::string context =
            "Set(" + std::to_string(c.ac) + ", " + std::to_string(c.level) + ")";
        // The same installed source is changed for each row. Query asks with fUpdate TRUE, without
        // which the call could answer with the row before.
        fixed.Set(c.ac, c.level);
        const SYSTEM_POWER_STATUS_EX record = Query();
        EXPECT_EQ(record.ACLineStatus, c.ac) << context;
        EXPECT_EQ(record.BatteryLifePercent, c.level) << context;
        EXPECT_EQ(record.BatteryFlag, c.flag) << context;
        EXPECT_EQ(record.BatteryLifeTime, BATTERY_LIFE_UNKNOWN) << context;
        EXPECT_EQ(record.BatteryFullLifeTime, BATTERY_LIFE_UNKNOWN) << context;
        ExpectBackupUnknownAndReservedZero(record, context);
    }
}

TEST_F(PowerStatusTest, FixedReadingStartsUnknown)
{
    UseFixedReading();
    const SYSTEM_POWER_STATUS_EX record = Query();
    EXPECT_EQ(record.ACLineStatus, AC_LINE_UNKNOWN);
    EXPECT_EQ(record.BatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);
    EXPECT_EQ(record.BatteryFlag, BATTERY_FLAG_UNKNOWN);
}

TEST_F(PowerStatusTest, NoSourceMeansNothingKnown)
{
    // Both values of fUpdate are tried, since one asks the source and the other may use a kept
    // reading. With no source, neither may invent a value.
    for (BOOL update : {TRUE, FALSE}) {
        const SYSTEM_POWER_STATUS_EX record = Query(update);
        const std::string context = "fUpdate " + std::to_string(update);
        EXPECT_EQ(record.ACLineStatus, AC_LINE_UNKNOWN) << context;
        EXPECT_EQ(record.BatteryFlag, BATTERY_FLAG_UNKNOWN) << context;
        EXPECT_EQ(record.BatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN) << context;
        EXPECT_EQ(record.BatteryLifeTime, BATTERY_LIFE_UNKNOWN) << context;
        EXPECT_EQ(record.BatteryFullLifeTime, BATTERY_LIFE_UNKNOWN) << context;
        ExpectBackupUnknownAndReservedZero(record, context);
    }
}

TEST_F(PowerStatusTest, NullRecordIsAnInvalidParameter)
{
    // A usable reading is installed first, so the refusal can only come from the null pointer.
    UseFixedReading().Set(AC_LINE_ONLINE, 50);
    for (BOOL update : {TRUE, FALSE}) {
        // The last error is reset on each pass; otherwise the second pass could find the code the
        // first one left and prove nothing.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetSystemPowerStatusEx(nullptr, update), FALSE) << "fUpdate " << update;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "fUpdate " << update;
    }
}

TEST_F(PowerStatusTest, ACallWithoutUpdateIsAnsweredFromTheLastFreshReading)
{
    host::VirtualClock clock;
    host::SetPowerSource(std::make_unique<host::SimulatedBattery>(clock));
    // Steps in turn: minutes passed, fUpdate, the level's fall from the start
    // that the call reports.
    struct Step {
        // Minutes are added to the clock at each step, not counted from the start, while fallen is
        // counted from the first level.
        uint64_t minutes;
        BOOL update;
        int fallen;
    };
    // Traced from 80%: after 12 minutes the battery is at 78, but the kept 80 is reported until
    // the TRUE call. At 24 minutes 78 is still reported, and fUpdate 2 then fetches 76. The first
    // row relies on a newly installed source having no kept reading.
    const Step steps[] = {
        {0, FALSE, 0},   // nothing cached yet: the first call reads the driver
        {12, FALSE, 0},  // the cache, though the battery has moved on
        {0, TRUE, 2},    // fresh, and kept
        {12, FALSE, 2},
        {0, 2, 4},       // any non-zero fUpdate asks afresh
        {0, FALSE, 4},
    };
    int start = -1;
    for (const Step& step : steps) {
        clock.Advance(step.minutes * 60 * 1000);
        const SYSTEM_POWER_STATUS_EX record = Query(step.update);
        // The first level reported becomes the base, so the rows count falls and do not depend on
        // the simulated battery's start level.
        if (start < 0)
            start = record.BatteryLifePercent;
        EXPECT_EQ(start - record.BatteryLifePercent, step.fallen)
            << "after " << clock.NowMs() / 60000 << " minutes, fUpdate " << step.update;
        EXPECT_EQ(record.ACLineStatus, AC_LINE_OFFLINE);
    }
}

TEST_F(PowerStatusTest, ReplacingTheSourceTakesEffectAtOnce)
{
    // Each UseFixedReading call installs a new source, so its result is used at once and not kept
    // across the next call.
    UseFixedReading().Set(AC_LINE_ONLINE, 40);
    EXPECT_EQ(Query().BatteryLifePercent, 40);
    UseFixedReading().Set(AC_LINE_OFFLINE, 30);
    EXPECT_EQ(Query().BatteryLifePercent, 30);
    EXPECT_EQ(host::CurrentPowerSource()->Describe(), "fixed reading, on battery: 30%");
    host::SetPowerSource(nullptr);
    EXPECT_EQ(host::CurrentPowerSource(), nullptr);
    // With the source gone the level is unknown again, not the 30 read before.
    EXPECT_EQ(Query().BatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);
}

TEST_F(PowerStatusTest, DefaultSourceIsTheRealBatteryWhereThereIsOne)
{
    // mkdtemp writes the generated name over the X's, so it needs the string's own writable
    // buffer.
    std::string pattern = testing::TempDir() + "power_default_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Declared before the guard below, which holds its address: locals are destroyed in reverse
    // order, so the path still exists when the guard removes the folder.
    const std::filesystem::path root = pattern;
    // Removed however the test ends.
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> cleanup(
        &root, [](const std::filesystem::path* folder) {
            // The overload with an error code is used because this runs in a destructor, where a
            // thrown exception would end the program.
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
    host::VirtualClock clock;

    // An empty supply folder and a missing one both lead to the simulated battery.
    EXPECT_EQ(host::MakeDefaultPowerSource(clock, root)->Describe(), "simulated battery, on battery: 80%");
    EXPECT_EQ(host::MakeDefaultPowerSource(clock, root / "missing")->Describe(), "simulated battery, on battery: 80%");

    std::filesystem::create_directory(root / "BAT0");
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the source below reads it.
    std::ofstream(root / "BAT0" / "type") << "Battery\n";
    std::ofstream(root / "BAT0" / "capacity") << "42\n";
    const auto real = host::MakeDefaultPowerSource(clock, root);
    EXPECT_EQ(real->Describe(), "real battery (" + root.string() + ")");
    EXPECT_EQ(real->Read().batteryLifePercent, 42);
}

}  // namespace

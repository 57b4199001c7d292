// The simulated battery, driven by a virtual clock.
#include "host/power/simulated_battery.h"
#include "support/power_reading_print.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

using host::SimulatedBattery;

// In milliseconds, the unit of the virtual clock, and 64 bits wide so that long spans multiply
// without overflow.
constexpr uint64_t kMinute = 60 * 1000;

class SimulatedBatteryTest : public testing::Test {
protected:
    // The battery is built from the clock, so the clock has to be declared first: members are
    // constructed in the order of their declaration.
    host::VirtualClock clock;
    SimulatedBattery battery{clock};
};

TEST_F(SimulatedBatteryTest, StartsOnBatteryAtItsStartLevel)
{
    EXPECT_FALSE(battery.OnCharger());
    EXPECT_EQ(battery.Level(), SimulatedBattery::kStartLevel);
}

TEST_F(SimulatedBatteryTest, FallsOnePercentEverySixMinutesOnBattery)
{
    const int start = battery.Level();
    // Times are absolute and must rise, as the one clock is moved on from row to row. The rows sit
    // on both sides of a step: one millisecond before six minutes the level is unchanged, at six
    // minutes it is one lower. After 61 minutes ten whole steps have passed and the eleventh has
    // only begun.
    const struct {
        uint64_t at;
        int level;
    } timeline[] = {
        {6 * kMinute - 1, start}, {6 * kMinute, start - 1}, {12 * kMinute - 1, start - 1},
        {60 * kMinute, start - 10}, {61 * kMinute, start - 10},
    };
    for (const auto& point : timeline) {
        clock.AdvanceTo(point.at);
        EXPECT_EQ(battery.Level(), point.level) << "at " << point.at << " ms";
    }
}

TEST_F(SimulatedBatteryTest, RisesOnePercentAMinuteOnTheCharger)
{
    battery.AdjustLevel(-30);  // 50%
    battery.SetOnCharger(true);
    EXPECT_TRUE(battery.OnCharger());
    clock.Advance(kMinute - 1);
    EXPECT_EQ(battery.Level(), 50);
    clock.Advance(1);
    EXPECT_EQ(battery.Level(), 51);
    clock.Advance(9 * kMinute);
    EXPECT_EQ(battery.Level(), 60);
}

TEST_F(SimulatedBatteryTest, ClampsAtEmptyAndFullAndRestsThere)
{
    // A thousand steps of six minutes from 80% would end far below zero; the level stops at 0.
    clock.Advance(1000 * 6 * kMinute);
    EXPECT_EQ(battery.Level(), 0);
    // Time spent empty is not owed back on the charger.
    battery.SetOnCharger(true);
    clock.Advance(kMinute);
    EXPECT_EQ(battery.Level(), 1);
    // About 9.2e18 ms, or some 1.5e14 charging steps. A step count held in an int would overflow,
    // so this also tests the arithmetic before the clamp.
    clock.Advance(UINT64_MAX / 2);
    EXPECT_EQ(battery.Level(), 100);
    battery.SetOnCharger(false);
    // The surplus spent at full is dropped too: one step's time after unplugging, the level is
    // already 99.
    clock.Advance(6 * kMinute);
    EXPECT_EQ(battery.Level(), 99);
}

TEST_F(SimulatedBatteryTest, SwitchingModesKeepsTheLevelReached)
{
    // After 35 minutes five whole steps are done and five minutes of the sixth are open. Switching
    // to the charger lets those minutes go: the level is 75, and three minutes later 78.
    clock.Advance(30 * kMinute + 5 * kMinute);  // 5 steps down, most of a sixth
    battery.SetOnCharger(true);
    EXPECT_EQ(battery.Level(), SimulatedBattery::kStartLevel - 5);
    clock.Advance(3 * kMinute);
    EXPECT_EQ(battery.Level(), SimulatedBattery::kStartLevel - 2);
    battery.SetOnCharger(true);  // no change: progress toward the next step stays
    clock.Advance(kMinute);
    EXPECT_EQ(battery.Level(), SimulatedBattery::kStartLevel - 1);
}

TEST_F(SimulatedBatteryTest, AdjustLevelMovesAtOnceWithinBounds)
{
    // The deltas add up from 80, each starting at the clamped level before it: after +500 the
    // level is 100, so -1 gives 99. The INT_MIN and INT_MAX rows need a sum that cannot wrap.
    const struct {
        int delta;
        int level;
    } steps[] = {{-5, 75}, {+10, 85}, {+500, 100}, {-1, 99}, {INT_MIN, 0}, {-1, 0}, {INT_MAX, 100}, {0, 100}};
    for (const auto& step : steps) {
        battery.AdjustLevel(step.delta);
        EXPECT_EQ(battery.Level(), step.level) << "after AdjustLevel(" << step.delta << ")";
    }
}

TEST_F(SimulatedBatteryTest, AdjustingKeepsTheTimeAlreadyRun)
{
    // Five minutes, an adjustment, then one more minute complete a six-minute step: 80 - 10 - 1 =
    // 69. An adjustment that restarted the step would leave 70.
    clock.Advance(5 * kMinute);
    battery.AdjustLevel(-10);
    clock.Advance(kMinute);
    EXPECT_EQ(battery.Level(), SimulatedBattery::kStartLevel - 11);
}

TEST_F(SimulatedBatteryTest, ReadingFollowsTheLevelAndTheCharger)
{
    // On battery at 80%: eight hours left of a ten-hour battery.
    EXPECT_EQ(battery.Read(), (host::PowerReading{AC_LINE_OFFLINE, 80, BATTERY_FLAG_HIGH, 8 * 3600, 10 * 3600}));
    // Three minutes are only half a step, so the percentage still stands at 80, yet the time left
    // has already dropped by 180 seconds.
    clock.Advance(3 * kMinute);
    EXPECT_EQ(battery.Read().batteryLifeTime, 8 * 3600 - 180u);

    battery.AdjustLevel(-60);  // 20%
    battery.SetOnCharger(true);
    EXPECT_EQ(battery.Read(),
              (host::PowerReading{AC_LINE_ONLINE, 20, BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING,
                                  BATTERY_LIFE_UNKNOWN, BATTERY_LIFE_UNKNOWN}));
    battery.AdjustLevel(+100);
    EXPECT_EQ(battery.Read().batteryFlag, BATTERY_FLAG_HIGH) << "a full battery is no longer charging";

    battery.SetOnCharger(false);
    battery.AdjustLevel(-97);  // 3%
    EXPECT_EQ(battery.Read().batteryFlag, BATTERY_FLAG_CRITICAL);
    battery.AdjustLevel(-3);
    EXPECT_EQ(battery.Read(), (host::PowerReading{AC_LINE_OFFLINE, 0, BATTERY_FLAG_CRITICAL, 0, 10 * 3600}));
}

TEST_F(SimulatedBatteryTest, DescribesItsState)
{
    EXPECT_EQ(battery.Describe(), "simulated battery, on battery: 80%");
    battery.AdjustLevel(-17);
    battery.SetOnCharger(true);
    EXPECT_EQ(battery.Describe(), "simulated battery, on charger: 63%");
}

}  // namespace

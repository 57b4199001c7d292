/*
 * Pools the figures of several batteries into one level, flag and pair of times. Add takes each
 * battery into running sums, and SetLevelAndTimes derives the reading from whatever has been added
 * so far. A figure that one battery lacks makes its sum unknown for good; the times then fall back
 * from energy to charge to unknown, and the level from energy to charge to a plain mean.
 */
#include "host/power/battery_totals.h"

#include <cmath>
#include <limits>

namespace host {

namespace {

constexpr int64_t kMaxSeconds = 0xFFFFFFFE;  // one less than "unknown"
constexpr int64_t kSecondsPerHour = 3600;

// 2048 batteries of 10^12 make about 2.05 * 10^15, below the limit of about 2.56 * 10^15.
static_assert(BatteryTotals::kMaxBatteries * BatteryTotals::kMaxQuantity <=
                  std::numeric_limits<int64_t>::max() / kSecondsPerHour,
              "a sum of reserves in seconds must fit in int64");

// Hours of reserve at the present draw, in seconds.
std::optional<int64_t> SecondsAtDraw(std::optional<int64_t> reserve, std::optional<int64_t> draw)
{
    if (!reserve || !draw || *draw <= 0)
        return std::nullopt;
    // Multiplying first keeps the fraction of an hour: a reserve of 50 at a draw of 20 gives 9000
    // seconds, where dividing first would give 7200.
    return *reserve * kSecondsPerHour / *draw;
}

DWORD AsLifeTime(std::optional<int64_t> seconds)
{
    if (!seconds || *seconds < 0 || *seconds > kMaxSeconds)
        return BATTERY_LIFE_UNKNOWN;
    return static_cast<DWORD>(*seconds);
}

}  // namespace

void BatteryTotals::Sum::Add(const std::optional<int64_t>& value)
{
    if (!value)
        known = false;
    else if (known)
        total += *value;
}

std::optional<int64_t> BatteryTotals::Sum::Value() const
{
    return known ? std::optional<int64_t>(total) : std::nullopt;
}

void BatteryTotals::Weighted::Add(double level, const std::optional<int64_t>& by)
{
    // A missing or zero weight rules this weighting out for good, which also keeps Level from
    // dividing by zero.
    if (by.value_or(0) <= 0) {
        usable = false;
        return;
    }
    levelTimesWeight += level * static_cast<double>(*by);
    weight += static_cast<double>(*by);
}

bool BatteryTotals::Add(const BatteryState& battery)
{
    if (count_ == kMaxBatteries)
        return false;
    // Kept from the first battery only, since it is used only when there is no second.
    if (count_ == 0)
        firstTimeToEmpty_ = battery.timeToEmpty;
    count_++;
    charging_ |= battery.status == "Charging";
    discharging_ |= battery.status == "Discharging";

    if (!battery.level)
        levelKnown_ = false;
    // The 0.0 for an unknown level never shows: levelKnown_ makes Level return before the sums are
    // used.
    const double level = battery.level.value_or(0.0);
    levelSum_ += level;
    byEnergy_.Add(level, battery.energyFull);
    byCharge_.Add(level, battery.chargeFull);

    energyNow_.Add(battery.energyNow);
    energyFull_.Add(battery.energyFull);
    powerDraw_.Add(battery.powerDraw);
    chargeNow_.Add(battery.chargeNow);
    chargeFull_.Add(battery.chargeFull);
    currentDraw_.Add(battery.currentDraw);
    return true;
}

// Weighted by how much each battery holds when that is known for every one of
// them in the same unit, else the plain mean.
BYTE BatteryTotals::Level() const
{
    if (!levelKnown_)
        return BATTERY_PERCENTAGE_UNKNOWN;
    const Weighted* weighted = byEnergy_.usable ? &byEnergy_ : byCharge_.usable ? &byCharge_ : nullptr;
    const double level =
        weighted ? weighted->levelTimesWeight / weighted->weight : levelSum_ / static_cast<double>(count_);
    // Levels 100 and 50 with full energies 30 and 10 give 3500 / 40 = 87.5, rounded to 88; the
    // plain mean would be 75.
    return static_cast<BYTE>(std::lround(level));
}

void BatteryTotals::SetLevelAndTimes(PowerReading& reading) const
{
    if (count_ == 0)
        return;
    reading.batteryLifePercent = Level();
    reading.batteryFlag = BatteryFlagFor(reading.batteryLifePercent, charging_);
    // One charging battery is enough to leave both times as they came in, even if another is
    // discharging.
    if (charging_ || !discharging_)
        return;
    // A battery's own estimate when it is the only one; else the pooled
    // reserve over the pooled draw.
    std::optional<int64_t> left = count_ == 1 ? firstTimeToEmpty_ : std::nullopt;
    if (!left)
        left = SecondsAtDraw(energyNow_.Value(), powerDraw_.Value());
    if (!left)
        left = SecondsAtDraw(chargeNow_.Value(), currentDraw_.Value());
    // Always worked out from the draw, even when the time left is the battery's own estimate.
    std::optional<int64_t> full = SecondsAtDraw(energyFull_.Value(), powerDraw_.Value());
    if (!full)
        full = SecondsAtDraw(chargeFull_.Value(), currentDraw_.Value());
    reading.batteryLifeTime = AsLifeTime(left);
    reading.batteryFullLifeTime = AsLifeTime(full);
}

}  // namespace host

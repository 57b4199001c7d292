#include "host/power/simulated_battery.h"

#include <charconv>

#include <algorithm>

namespace host {

namespace {

constexpr int kEmpty = 0;
constexpr int kFull = 100;
constexpr uint64_t kMsPerSecond = 1000;

}  // namespace

SimulatedBattery::SimulatedBattery(const DeviceClock& clock) : clock_(clock), settledAtMs_(clock.NowMs()) {}

uint64_t SimulatedBattery::MsPerPercent() const
{
    return onCharger_ ? kMsPerPercentCharging : kMsPerPercentOnBattery;
}

SimulatedBattery::Progress SimulatedBattery::Current() const
{
    const uint64_t now = clock_.NowMs();
    // A clock never runs back, but should one, no time has passed.
    const uint64_t elapsed = now > settledAtMs_ ? now - settledAtMs_ : 0;
    const uint64_t perPercent = MsPerPercent();
    // carriedMs_ < perPercent, so the sum cannot wrap for any sane elapsed
    // time; the division is capped before it becomes an int.
    const uint64_t total = carriedMs_ + std::min(elapsed, UINT64_MAX - carriedMs_);
    const int steps = static_cast<int>(std::min<uint64_t>(total / perPercent, kFull));
    const int target = onCharger_ ? std::min(settledLevel_ + steps, kFull) : std::max(settledLevel_ - steps, kEmpty);
    // At either end the battery rests: no progress is stored up.
    const bool resting = onCharger_ ? target == kFull : target == kEmpty;
    return Progress{target, resting ? 0 : total % perPercent};
}

void SimulatedBattery::Settle()
{
    const Progress now = Current();
    settledLevel_ = now.level;
    carriedMs_ = now.msTowardNextStep;
    settledAtMs_ = std::max(settledAtMs_, clock_.NowMs());
}

void SimulatedBattery::SetOnCharger(bool onCharger)
{
    if (onCharger == onCharger_)
        return;
    Settle();
    onCharger_ = onCharger;
    // Progress toward a step down means nothing toward a step up.
    carriedMs_ = 0;
}

void SimulatedBattery::AdjustLevel(int deltaPercent)
{
    Settle();
    // Clamp in 64 bits: deltaPercent may be anything an int holds.
    const int64_t moved = int64_t{settledLevel_} + deltaPercent;
    settledLevel_ = static_cast<int>(std::clamp<int64_t>(moved, kEmpty, kFull));
}

int SimulatedBattery::Level() const
{
    return Current().level;
}

PowerReading SimulatedBattery::Read()
{
    const Progress now = Current();
    PowerReading reading;
    reading.acLineStatus = onCharger_ ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
    reading.batteryLifePercent = static_cast<BYTE>(now.level);
    reading.batteryFlag = BatteryFlagFor(reading.batteryLifePercent, onCharger_ && now.level < kFull);
    if (!onCharger_) {
        // What is left at the present rate, less the part of this percent
        // already used; and what a full battery lasts.
        const uint64_t leftMs = static_cast<uint64_t>(now.level) * kMsPerPercentOnBattery - now.msTowardNextStep;
        reading.batteryLifeTime = static_cast<DWORD>(leftMs / kMsPerSecond);
        reading.batteryFullLifeTime = static_cast<DWORD>(kFull * kMsPerPercentOnBattery / kMsPerSecond);
    }
    return reading;
}

void SimulatedBattery::DescribeInto(std::string& line) const
{
    line.assign("simulated battery, ");
    line += onCharger_ ? "on charger: " : "on battery: ";
    char digits[16];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, Level()).ptr);
    line += '%';
}

}  // namespace host

// A phone battery for machines without one: it drains on battery and fills on
// the charger as the device clock moves. The level is worked out from elapsed
// device time whenever it is asked for, so nothing runs in the background.
#pragma once

#include "host/power/power_source.h"

#include <cstdint>

namespace host {

class SimulatedBattery final : public PowerSource {
public:
    // About ten hours from full on battery, under two hours to fill.
    static constexpr uint64_t kMsPerPercentOnBattery = 6 * 60 * 1000;  // 1% per 6 minutes
    static constexpr uint64_t kMsPerPercentCharging = 60 * 1000;        // 1% per minute
    // Below full, so the first readings already move.
    static constexpr int kStartLevel = 80;

    // Starts on battery at kStartLevel. The clock must outlive the battery.
    explicit SimulatedBattery(const DeviceClock& clock);

    void SetOnCharger(bool onCharger);
    bool OnCharger() const { return onCharger_; }

    // Moves the level at once, clamped to 0..100.
    void AdjustLevel(int deltaPercent);
    int Level() const;

    PowerReading Read() override;
    void DescribeInto(std::string& line) const override;

private:
    struct Progress {
        int level;
        uint64_t msTowardNextStep;
    };

    // Where the level stands now, from the last settled point.
    Progress Current() const;
    // Makes the current level the new starting point, before a change.
    void Settle();
    uint64_t MsPerPercent() const;

    const DeviceClock& clock_;
    bool onCharger_ = false;
    int settledLevel_ = kStartLevel;
    uint64_t settledAtMs_;
    // Time already spent toward the next 1% step in the present mode.
    uint64_t carriedMs_ = 0;
};

}  // namespace host

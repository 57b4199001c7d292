// What a power-supply folder's batteries add up to, taken in one battery at a
// time as the folder is listed: a fixed handful of sums and flags, however
// many batteries there are, and the same answer in any order.
#pragma once

#include "host/power/power_source.h"

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// One battery's own figures, as its folder gives them.
struct BatteryState {
    std::optional<double> level;  // 0..100, unrounded
    std::string status;
    std::optional<int64_t> energyNow, energyFull, powerDraw;
    std::optional<int64_t> chargeNow, chargeFull, currentDraw;
    std::optional<int64_t> timeToEmpty;
};

class BatteryTotals {
public:
    // The batteries a reading can add up (each figure is at most
    // kMaxQuantity, so every sum and its product with 3600 fit in int64).
    static constexpr int64_t kMaxBatteries = 2048;
    static constexpr int64_t kMaxQuantity = 1'000'000'000'000;

    // False, and nothing taken in, beyond kMaxBatteries.
    bool Add(const BatteryState& battery);
    bool Empty() const { return count_ == 0; }

    // Level, flag and times for the record; the line status is left as it is.
    void SetLevelAndTimes(PowerReading& reading) const;

private:
    // A sum over every battery, known only when every battery gives it.
    struct Sum {
        int64_t total = 0;
        bool known = true;
        void Add(const std::optional<int64_t>& value);
        std::optional<int64_t> Value() const;
    };
    // A level weighted by one figure, usable when every battery gives that
    // figure above zero.
    struct Weighted {
        double levelTimesWeight = 0.0;
        double weight = 0.0;
        bool usable = true;
        void Add(double level, const std::optional<int64_t>& by);
    };

    BYTE Level() const;

    int64_t count_ = 0;
    bool charging_ = false, discharging_ = false, levelKnown_ = true;
    double levelSum_ = 0.0;
    Weighted byEnergy_, byCharge_;
    Sum energyNow_, energyFull_, powerDraw_, chargeNow_, chargeFull_, currentDraw_;
    std::optional<int64_t> firstTimeToEmpty_;
};

}  // namespace host

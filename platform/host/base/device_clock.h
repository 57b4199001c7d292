// The device's clock: milliseconds since the device started. Interactive use
// runs it from the kernel's monotonic clock (optionally sped up); script mode
// and tests run a virtual clock that moves only when told to.
#pragma once

#include "host/base/time_source.h"

#include <chrono>
#include <cstdint>

namespace host {

class DeviceClock {
public:
    virtual ~DeviceClock() = default;
    virtual uint64_t NowMs() const = 0;
};

// Moves only by Advance: the whole run is repeatable.
class VirtualClock final : public DeviceClock {
public:
    uint64_t NowMs() const override { return sinceStartMs_; }
    void Advance(uint64_t ms) { sinceStartMs_ += ms; }
    void AdvanceTo(uint64_t ms) { if (ms > sinceStartMs_) sinceStartMs_ = ms; }

private:
    uint64_t sinceStartMs_ = 0;
};

// The kernel's monotonic clock (or a test's, through the time seam), from
// the moment of construction, times a speed factor (1 for real time; more to
// watch a long run go by quickly).
class MonotonicClock final : public DeviceClock {
public:
    explicit MonotonicClock(uint32_t speed = 1, const TimeSource& time = Time())
        : time_(time), start_(time.Now()), speed_(speed == 0 ? 1 : speed)
    {
    }
    uint64_t NowMs() const override {
        // Scaled from microseconds, not whole milliseconds: at the top speed
        // a device minute is 0.6 ms of real time, and a clock that moved in
        // steps of `speed_` ms could not show each minute pass.
        auto elapsed = time_.Now() - start_;
        const auto us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
        return us / 1000 * speed_ + us % 1000 * speed_ / 1000;
    }
    uint32_t Speed() const { return speed_; }

private:
    const TimeSource& time_;
    TimeSource::Clock::time_point start_;
    uint32_t speed_;
};

}  // namespace host

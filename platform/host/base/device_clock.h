// The device's clock: milliseconds since the device started. Interactive use
// runs it from the kernel's monotonic clock (optionally sped up); script mode
// and tests run a virtual clock that moves only when told to.
#pragma once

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
    uint64_t NowMs() const override { return now_ms_; }
    void Advance(uint64_t ms) { now_ms_ += ms; }
    void AdvanceTo(uint64_t ms) { if (ms > now_ms_) now_ms_ = ms; }

private:
    uint64_t now_ms_ = 0;
};

// The kernel's monotonic clock, from the moment of construction, times a
// speed factor (1 for real time; more to watch a long run go by quickly).
class MonotonicClock final : public DeviceClock {
public:
    explicit MonotonicClock(uint32_t speed = 1) : speed_(speed == 0 ? 1 : speed) {}
    uint64_t NowMs() const override {
        // Scaled from microseconds, not whole milliseconds: at the top speed
        // a device minute is 0.6 ms of real time, and a clock that moved in
        // steps of `speed_` ms could not show each minute pass.
        auto elapsed = std::chrono::steady_clock::now() - start_;
        const auto us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
        return us / 1000 * speed_ + us % 1000 * speed_ / 1000;
    }
    uint32_t Speed() const { return speed_; }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    uint32_t speed_;
};

}  // namespace host

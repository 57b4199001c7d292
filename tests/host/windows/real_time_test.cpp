// The device clock on real time, sped up, and the timer's wait to its next
// deadline, on a time source the test sets: at the top speed a device minute
// is 0.6 ms of real time, so a clock read, or a wait reckoned, in whole real
// milliseconds would let at most one minute through each, and a report would
// show little more than half the minutes that had passed.
#include "host/base/device_clock.h"
#include "host/windows/real_time_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace {

using namespace std::chrono_literals;

// Stands where the test puts it; it never waits.
class SetTime final : public host::TimeSource {
public:
    Clock::time_point Now() const override { return now_; }
    host::Readiness WaitReadyUntil(int, short, Clock::time_point) override { return host::Readiness::TimedOut; }
    host::Result<void> LockExclusiveUntil(int, Clock::time_point) override { return host::Fail("no lock here"); }
    void Pass(std::chrono::nanoseconds span) { now_ += span; }

private:
    Clock::time_point now_ = Clock::time_point(1h);
};

constexpr uint32_t kTopSpeed = 100000;

TEST(RealTimeClock, CountsDeviceMillisecondsFromRealMicrosecondsAtEverySpeed)
{
    struct Case {
        uint32_t speed;
        std::chrono::microseconds real;
        uint64_t deviceMs;  // the real time times the speed, rounded down
    };
    const Case cases[] = {
        {1, 999us, 0},       {1, 1000us, 1},          {1, 90s, 90000},
        {60, 16us, 0},       {60, 17us, 1},           {60, 1001us, 60},
        {kTopSpeed, 0us, 0}, {kTopSpeed, 1us, 100},   {kTopSpeed, 599us, 59900},
        {kTopSpeed, 600us, 60000},                    {kTopSpeed, 1999us, 199900},
        {kTopSpeed, 24h, uint64_t{86400} * 1000 * kTopSpeed},
        {0, 1500us, 1},  // no speed is real time
    };
    for (const Case& c : cases) {
        SetTime time;
        const host::MonotonicClock clock(c.speed, time);
        time.Pass(c.real);
        EXPECT_EQ(clock.NowMs(), c.deviceMs) << "speed " << c.speed << ", " << c.real.count() << " us";
    }
}

TEST(RealTimeClock, TheWaitForADeadlineIsItsDeviceTimeInRealMicrosecondsRoundedUpAndNeverEndsBeforeIt)
{
    struct Case {
        uint32_t speed;
        uint64_t aheadMs;
        std::chrono::microseconds wait;
    };
    const Case cases[] = {
        {1, 1, 1000us},           {1, 60000, 60s},          {7, 1, 143us},
        {7, 3600000, 514285715us}, {kTopSpeed, 1, 1us},      {kTopSpeed, 59, 1us},
        {kTopSpeed, 60000, 600us}, {kTopSpeed, 60001, 601us}, {kTopSpeed, 86400000, 864000us},
    };
    for (const Case& c : cases) {
        SetTime time;
        const host::MonotonicClock clock(c.speed, time);
        time.Pass(123us);
        const uint64_t deadline = clock.NowMs() + c.aheadMs;
        const auto wait = host::RealTimeUntil(clock, deadline);
        ASSERT_TRUE(wait);
        EXPECT_EQ(*wait, c.wait) << "speed " << c.speed << ", " << c.aheadMs << " ms ahead";
        time.Pass(*wait);
        EXPECT_GE(clock.NowMs(), deadline) << "speed " << c.speed << ", " << c.aheadMs << " ms ahead: ended before it";
    }
    SetTime time;
    const host::MonotonicClock clock(kTopSpeed, time);
    EXPECT_FALSE(host::RealTimeUntil(clock, std::nullopt)) << "no deadline, no limit";
    time.Pass(1s);
    EXPECT_EQ(host::RealTimeUntil(clock, 5), 0us) << "a deadline passed already";
}

// The status bar's minute timer at the top speed, through a real second of
// the test's time: each wait reckoned, the time passed, the clock read.
TEST(RealTimeClock, AtTheTopSpeedEveryDeviceMinuteOfARealSecondIsCounted)
{
    SetTime time;
    const host::MonotonicClock clock(kTopSpeed, time);
    uint64_t minutes = 0;
    uint64_t due = 60000;
    std::chrono::microseconds passed{0};
    while (passed < 1s) {
        const auto wait = host::RealTimeUntil(clock, due);
        ASSERT_TRUE(wait);
        time.Pass(*wait);
        passed += *wait;
        for (; clock.NowMs() >= due; due += 60000)
            minutes++;
    }
    // A minute each 0.6 ms, none lost nor counted twice: 1667 in the
    // 1.0002 s that the last wait ends at.
    EXPECT_EQ(passed, 1000200us);
    EXPECT_EQ(minutes, 1667u);
}

}  // namespace

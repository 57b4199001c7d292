#include "host/windows/real_time_events.h"

namespace host {

std::optional<std::chrono::microseconds> RealTimeUntil(const MonotonicClock& clock, std::optional<uint64_t> deadlineMs)
{
    if (!deadlineMs)
        return std::nullopt;
    uint64_t now = clock.NowMs();
    if (*deadlineMs <= now)
        return std::chrono::microseconds(0);
    // Rounded up, so the wait never ends just before the deadline; whole
    // multiples of the speed apart, so that nothing overflows.
    const uint64_t deviceMs = *deadlineMs - now;
    const uint64_t speed = clock.Speed();
    const uint64_t us = deviceMs / speed * 1000 + (deviceMs % speed * 1000 + speed - 1) / speed;
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(us));
}

}  // namespace host

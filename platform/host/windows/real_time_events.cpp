#include "host/windows/real_time_events.h"

namespace host {

std::optional<std::chrono::milliseconds> RealTimeUntil(const MonotonicClock& clock, std::optional<uint64_t> deadlineMs)
{
    if (!deadlineMs)
        return std::nullopt;
    uint64_t now = clock.NowMs();
    if (*deadlineMs <= now)
        return std::chrono::milliseconds(0);
    // Rounded up, so the wait never ends just before the deadline.
    uint64_t deviceMs = *deadlineMs - now;
    return std::chrono::milliseconds((deviceMs + clock.Speed() - 1) / clock.Speed());
}

void RealTimeEvents::Wait(std::optional<uint64_t> deadlineMs)
{
    kernel_.Wait(RealTimeUntil(clock_, deadlineMs));
}

}  // namespace host

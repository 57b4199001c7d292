// Waiting in real time: until the next timer is due on the device's
// monotonic clock (sped up or not), a stop signal, or another copy's request.
#pragma once

#include "host/base/device_clock.h"
#include "host/base/event_source.h"
#include "host/windows/kernel_wait.h"

namespace host {

class RealTimeEvents final : public EventSource {
public:
    RealTimeEvents(KernelWait& kernel, const MonotonicClock& clock) : kernel_(kernel), clock_(clock) {}
    void Wait(std::optional<uint64_t> deadlineMs) override;

private:
    KernelWait& kernel_;
    const MonotonicClock& clock_;
};

// Real time until the device clock reaches the deadline (none: no limit), to
// the microsecond: at the top speed a device minute is shorter than a real
// millisecond.
std::optional<std::chrono::microseconds> RealTimeUntil(const MonotonicClock& clock, std::optional<uint64_t> deadlineMs);

}  // namespace host

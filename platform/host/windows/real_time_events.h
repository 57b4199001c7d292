// Waiting in real time: how long the kernel wait may sleep until the next
// timer is due on the device's monotonic clock (sped up or not).
#pragma once

#include "host/base/device_clock.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace host {

// Real time until the device clock reaches the deadline (none: no limit), to
// the microsecond: at the top speed a device minute is shorter than a real
// millisecond.
std::optional<std::chrono::microseconds> RealTimeUntil(const MonotonicClock& clock, std::optional<uint64_t> deadlineMs);

}  // namespace host

// The host's one seam for real time: every read of the kernel's monotonic
// clock and every wait with a limit that a person can meet (a start lock held
// by a stalled start, a running copy's answer to a hand-over) go through
// Time(), as a storage engine's environment carries its clock and its
// sleeps. The limits stay what a person meets; a test puts a clock of its
// own in their place and reaches the end of a limit without waiting it out.
// Each call's contract for failure is beside it.
#pragma once

#include "host/base/result.h"
#include "host/base/stop_signals.h"

#include <chrono>

namespace host {

class TimeSource {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~TimeSource() = default;

    // Now. Never fails.
    virtual Clock::time_point Now() const = 0;

    // Waits in the kernel until `fd` is ready for `events` (POLLIN or
    // POLLOUT), a stop signal is pending, or Now() reaches `deadline`.
    // Never fails as such: a descriptor in error or hung up is Ready, so that
    // the read or write after it says why; a stop is left pending for the
    // kernel wait to take in.
    virtual Readiness WaitReadyUntil(int fd, short events, Clock::time_point deadline) = 0;

    // Takes an exclusive flock on `fd`, waiting in the kernel at most until
    // Now() reaches `deadline`. Fails with ETIMEDOUT at the deadline, as
    // Stopped() for a stop signal (left pending), or with flock's or the
    // wait's own errno when it cannot wait at all.
    virtual Result<void> LockExclusiveUntil(int fd, Clock::time_point deadline) = 0;
};

// The kernel's, unless a test put another in place.
TimeSource& Time();

// Puts `source` in Time()'s place for the rest of the process, or the
// kernel's back for null. Set before anything waits: a wait that began keeps
// the deadline it reckoned.
void UseTime(TimeSource* source);

}  // namespace host

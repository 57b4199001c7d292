// Taking an exclusive flock, waiting for it in the kernel at most a given
// time: the holder may be a copy stopped in mid-start (SIGSTOP). The kernel's
// side of TimeSource::LockExclusiveUntil (time_source.h), which the host calls.
#pragma once

#include "host/base/result.h"

#include <chrono>

namespace host {

// Done once the lock on `fd` is held. Fails with ETIMEDOUT when it could not
// be had within `limit`, as Stopped() when a stop signal came first (it is
// left pending), or with the errno of flock or of the timer that bounds the
// wait. The wait is one blocking flock that a timer on this thread
// interrupts at the deadline, and the stop signals this thread holds, let in
// for the wait, at once.
Result<void> LockExclusiveWithin(int fd, std::chrono::milliseconds limit);

}  // namespace host

// Taking an exclusive flock, waiting for it in the kernel at most a given
// time: the holder may be a copy stopped in mid-start (SIGSTOP).
#pragma once

#include <chrono>

namespace host {

// True once the lock on `fd` is held; false when it could not be had within
// `limit` (or flock refused it). The wait is one blocking flock that a
// timer on this thread interrupts at the deadline.
bool LockExclusiveWithin(int fd, std::chrono::milliseconds limit);

}  // namespace host

// Taking an exclusive flock, waiting for it in the kernel at most a given
// time: the holder may be a copy stopped in mid-start (SIGSTOP).
#pragma once

#include <chrono>

namespace host {

// True once the lock on `fd` is held; false when it could not be had within
// `limit` (or flock refused it), or a stop signal came first (it is left
// pending). The wait is one blocking flock that a timer on this thread
// interrupts at the deadline, and the stop signals this thread holds, let in
// for the wait, at once.
bool LockExclusiveWithin(int fd, std::chrono::milliseconds limit);

}  // namespace host

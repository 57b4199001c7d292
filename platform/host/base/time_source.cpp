/*
 * Keeps one replaceable pointer to the time source, the kernel's until UseTime swaps it, so
 * callers of Time() need not know which clock answers.
 */
#include "host/base/time_source.h"

#include "host/base/lock_wait.h"

#include <algorithm>
#include <cerrno>

namespace host {

namespace {

class KernelTime final : public TimeSource {
public:
    Clock::time_point Now() const override { return Clock::now(); }

    Readiness WaitReadyUntil(int fd, short events, Clock::time_point deadline) override
    {
        return WaitReadyOrStoppedUntil(fd, events, deadline);
    }

    Result<void> LockExclusiveUntil(int fd, Clock::time_point deadline) override
    {
        // Rounded up, so 0.4 ms left waits 1 ms instead of giving up early; a deadline already
        // past becomes 0, not a negative limit.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Now());
        return LockExclusiveWithin(fd, std::max(left, std::chrono::milliseconds(0)));
    }
};

KernelTime g_kernelTime;
TimeSource* g_time = &g_kernelTime;

}  // namespace

TimeSource& Time() { return *g_time; }

void UseTime(TimeSource* source) { g_time = source ? source : &g_kernelTime; }

}  // namespace host

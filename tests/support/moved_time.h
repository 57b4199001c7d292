// A clock that the test moves, shared with the processes it forks: put in
// the host's time seam (host::UseTime) in each of them, it lets the device's
// limits (the start lock's, a hand-over's patience) pass when the test says
// so, once every wait it expects has begun, rather than after the limit has
// been waited out. It stands still otherwise, so no limit passes on its own
// on a busy machine.
//
// Its waits are the kernel's, in slices: each slice watches the descriptor
// and the stop signals as the kernel's wait does, and between slices the
// moved clock is looked at again.
#pragma once

#include "host/base/lock_wait.h"
#include "host/base/stop_signals.h"
#include "host/base/time_source.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

namespace support {

class MovedTime final : public host::TimeSource {
public:
    MovedTime()
    {
        void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        shared_ = page == MAP_FAILED ? nullptr : new (page) Shared;
    }
    ~MovedTime()
    {
        if (shared_)
            munmap(shared_, sizeof(Shared));
    }
    MovedTime(const MovedTime&) = delete;
    MovedTime& operator=(const MovedTime&) = delete;

    // Whether the page that the processes share could be made.
    bool Made() const { return shared_ != nullptr; }

    Clock::time_point Now() const override
    {
        return Clock::time_point(std::chrono::nanoseconds(shared_->nowNs.load()));
    }

    host::Readiness WaitReadyUntil(int fd, short events, Clock::time_point deadline) override
    {
        const Waiting waiting(shared_->ready);
        for (;;) {
            if (Now() >= deadline)
                return host::Readiness::TimedOut;
            const host::Readiness readiness = host::WaitReadyOrStoppedUntil(fd, events, Clock::now() + kSlice);
            if (readiness != host::Readiness::TimedOut)
                return readiness;
        }
    }

    host::Result<void> LockExclusiveUntil(int fd, Clock::time_point deadline) override
    {
        const Waiting waiting(shared_->lock);
        for (;;) {
            if (Now() >= deadline)
                return host::Fail("the lock is held past the limit", ETIMEDOUT);
            host::Result<void> taken = host::LockExclusiveWithin(fd, kSlice);
            if (taken || taken.Error().error != ETIMEDOUT)
                return taken;
        }
    }

    // In the test: waits (at most a minute) until exactly `count` waits
    // for a lock, or for a descriptor, are under way in the processes that
    // share the clock.
    bool WaitForLockWaits(int count) const { return WaitForWaits(shared_->lock, count); }
    bool WaitForReadyWaits(int count) const { return WaitForWaits(shared_->ready, count); }

    // Moves the clock on for every process that shares it.
    void Move(std::chrono::nanoseconds span) { shared_->nowNs.fetch_add(span.count()); }

private:
    static constexpr std::chrono::milliseconds kSlice{2};

    struct Count {
        std::atomic<int> begun{0};
        std::atomic<int> ended{0};
    };
    struct Shared {
        std::atomic<int64_t> nowNs{1'000'000'000};
        Count lock;
        Count ready;
    };
    static_assert(std::atomic<int64_t>::is_always_lock_free, "the clock is shared between processes");

    // Counted as begun and as ended, so that the test sees which are under way.
    class Waiting {
    public:
        explicit Waiting(Count& count) : count_(count) { count_.begun.fetch_add(1); }
        ~Waiting() { count_.ended.fetch_add(1); }
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        Count& count_;
    };

    static bool WaitForWaits(const Count& waits, int count)
    {
        for (int i = 0; i < 30000; i++) {
            if (waits.begun.load() - waits.ended.load() == count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Shared* shared_ = nullptr;
};

}  // namespace support

#include "host/instances/lock_wait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

namespace host {

namespace {

volatile sig_atomic_t g_deadlinePassed = 0;

void OnDeadline(int)
{
    g_deadlinePassed = 1;
}

timespec AsTimespec(std::chrono::nanoseconds span)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count())};
}

// SIGALRM for this thread at the deadline, and every few milliseconds after
// it until destroyed: a signal that lands just before the blocking call is
// followed by another, so the call never blocks past the deadline for long.
// Its handler has no SA_RESTART, so the call returns with EINTR. The signal's
// disposition and this thread's mask are put back as they were.
class DeadlineTimer {
public:
    explicit DeadlineTimer(std::chrono::milliseconds limit)
    {
        g_deadlinePassed = 0;
        struct sigaction action {};
        action.sa_handler = OnDeadline;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &previousAction_);
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_UNBLOCK, &alarm, &previousMask_);

        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = SIGALRM;
        event._sigev_un._tid = gettid();
        armed_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
        if (armed_) {
            itimerspec when{};
            when.it_value = AsTimespec(std::max(limit, std::chrono::milliseconds(1)));
            when.it_interval = AsTimespec(std::chrono::milliseconds(5));
            armed_ = timer_settime(timer_, 0, &when, nullptr) == 0;
            if (!armed_)
                timer_delete(timer_);
        }
    }
    ~DeadlineTimer()
    {
        // Deleted while the signal is unblocked: one still pending is taken
        // here, by the handler, before the mask is put back.
        if (armed_)
            timer_delete(timer_);
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
        sigaction(SIGALRM, &previousAction_, nullptr);
    }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    bool Armed() const { return armed_; }
    bool Passed() const { return g_deadlinePassed != 0; }

private:
    struct sigaction previousAction_ {};
    sigset_t previousMask_{};
    timer_t timer_{};
    bool armed_ = false;
};

}  // namespace

bool LockExclusiveWithin(int fd, std::chrono::milliseconds limit)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK)
        return false;
    DeadlineTimer deadline(limit);
    // Without a timer the wait could not be bounded: give up at once.
    if (!deadline.Armed())
        return false;
    while (flock(fd, LOCK_EX) != 0) {
        // Another signal's handler ends the call too: wait on.
        if (errno != EINTR || deadline.Passed())
            return false;
    }
    return true;
}

}  // namespace host

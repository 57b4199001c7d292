#include "host/base/lock_wait.h"

#include "host/base/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace host {

namespace {

volatile sig_atomic_t g_deadlinePassed = 0;
// The stop signal that came during the wait (0: none), and the wait's timer,
// which its handler sets to go off at once.
volatile sig_atomic_t g_stopped = 0;
timer_t g_timer{};

void OnDeadline(int)
{
    g_deadlinePassed = 1;
}

void OnStop(int signal)
{
    g_stopped = signal;
    // A stop that lands just before the blocking call does not end it: the
    // timer does, now and every few milliseconds after, as at the deadline.
    itimerspec now{};
    now.it_value.tv_nsec = 1;
    now.it_interval.tv_nsec = 5'000'000;
    timer_settime(g_timer, 0, &now, nullptr);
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
        if (armed_)
            TakeStops();
    }
    ~DeadlineTimer()
    {
        // The stops held again first, and one that came left pending, as it
        // would have been without the wait, for the kernel wait to take in.
        if (!stops_.empty()) {
            pthread_sigmask(SIG_BLOCK, &stopMask_, nullptr);
            for (const auto& [signal, action] : stops_)
                sigaction(signal, &action, nullptr);
            if (g_stopped)
                kill(getpid(), g_stopped);
        }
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
    bool Stopped() const { return g_stopped != 0; }

private:
    // The stop signals that this thread holds are let in for the wait,
    // to a handler that ends it: held, they could not end a blocking call.
    // One that is pending already comes in at once. One ignored since the
    // process started (nohup) is no stop, and is left as it is.
    void TakeStops()
    {
        g_stopped = 0;
        g_timer = timer_;
        sigemptyset(&stopMask_);
        const sigset_t stops = StopSignals();
        for (int signal = 1; signal < NSIG; ++signal) {
            struct sigaction before {};
            if (sigismember(&stops, signal) != 1 || sigismember(&previousMask_, signal) != 1 ||
                sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
                continue;
            struct sigaction action {};
            action.sa_handler = OnStop;
            sigfillset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
            stops_.emplace_back(signal, before);
            sigaddset(&stopMask_, signal);
        }
        if (!stops_.empty())
            pthread_sigmask(SIG_UNBLOCK, &stopMask_, nullptr);
    }

    std::vector<std::pair<int, struct sigaction>> stops_;
    sigset_t stopMask_{};
    struct sigaction previousAction_ {};
    sigset_t previousMask_{};
    timer_t timer_{};
    bool armed_ = false;
};

}  // namespace

Result<void> LockExclusiveWithin(int fd, std::chrono::milliseconds limit)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return {};
    if (errno != EWOULDBLOCK)
        return Fail("the lock cannot be taken", errno);
    DeadlineTimer deadline(limit);
    // Without a timer the wait could not be bounded: give up at once.
    if (!deadline.Armed())
        return Fail("the wait for the lock cannot be bounded", errno);
    while (flock(fd, LOCK_EX) != 0) {
        const int error = errno;
        // Another signal's handler ends the call too: wait on.
        if (error == EINTR && deadline.Stopped())
            return Stopped();
        if (error == EINTR && deadline.Passed())
            return Fail("the lock is held past the limit", ETIMEDOUT);
        if (error != EINTR)
            return Fail("the lock cannot be taken", error);
    }
    return {};
}

}  // namespace host

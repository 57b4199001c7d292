/*
 * Holds four stop signals blocked, so that they stay pending and a wait can notice them beside its
 * own descriptor. The signal descriptor only wakes poll and is not read here; whether to stop is
 * decided from the pending set, which leaves a real stop pending for later checks. The signals
 * have to be blocked before a wait can rely on this.
 */
#include "host/device/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/signalfd.h>

namespace host {

sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    return set;
}

namespace {
// Set once the process holds them for its whole life.
bool g_heldForLife = false;
}  // namespace

void HoldStopSignals()
{
    sigset_t set = StopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
    g_heldForLife = true;
}

bool StopSignalsHeldForLife() { return g_heldForLife; }

bool StopSignalIgnored(int signal)
{
    struct sigaction action {};
    return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

bool StopSignalPending()
{
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return true;  // cannot tell: the caller looks the long way
    const sigset_t stops = StopSignals();
    bool stop = false;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&stops, signal) != 1 || sigismember(&pending, signal) != 1)
            continue;
        if (!StopSignalIgnored(signal)) {
            stop = true;
            // The loop goes on after a stop is found, so that ignored signals still pending are
            // dropped too.
            continue;
        }
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        const timespec now{};
        // With a zero timeout this takes the ignored signal without waiting; left pending, it
        // would keep the descriptor readable and the wait loop spinning.
        sigtimedwait(&one, nullptr, &now);
    }
    return stop;
}

int StopSignalFd()
{
    static const int fd = [] {
        sigset_t set = StopSignals();
        return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    }();
    return fd;
}

bool WaitReadyOrStopped(int fd, short events)
{
    return WaitReadyOrStoppedUntil(fd, events, std::nullopt) == Readiness::Ready;
}

Readiness WaitReadyOrStoppedUntil(int fd, short events,
                                  std::optional<std::chrono::steady_clock::time_point> deadline)
{
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto now = std::chrono::steady_clock::now();
            // Rounded up, so that 0.3 ms left waits 1 ms instead of timing out early; a deadline
            // already past gives 0, which still polls once.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd fds[2] = {{fd, events, 0}, {StopSignalFd(), POLLIN, 0}};
        const int count = poll(fds, StopSignalFd() >= 0 ? 2 : 1, timeoutMs);
        if (count < 0 && errno == EINTR)
            continue;
        // Errors and hang-ups count as ready, leaving the caller's own read or write to meet them.
        // Readiness is also tested before a stop, so it wins when both arrive together.
        if (count < 0 || (fds[0].revents & (events | POLLERR | POLLHUP | POLLNVAL)) != 0)
            return Readiness::Ready;
        // What came may be only a signal that is ignored, now dropped.
        if ((fds[1].revents & POLLIN) && StopSignalPending())
            return Readiness::Stopped;
        if (count == 0)
            return Readiness::TimedOut;
    }
}

}  // namespace host

#include "host/base/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>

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
// The stop signal let in during a wait without the descriptor (0: none),
// until it is put back pending.
std::atomic<int> g_letIn{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void OnStopLetIn(int signal)
{
    g_letIn.store(signal);
}

// The handler for the stop signals that are not ignored, set once and kept:
// held outside the waits that let them in, they never reach it elsewhere.
void SetLetInHandler()
{
    static const bool set = [] {
        const sigset_t stops = StopSignals();
        for (int signal = 1; signal < NSIG; ++signal) {
            if (sigismember(&stops, signal) != 1 || StopSignalIgnored(signal))
                continue;
            struct sigaction action {};
            action.sa_handler = OnStopLetIn;
            sigfillset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)set;
}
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
            continue;
        }
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        const timespec now{};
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

int PollWatchingStops(pollfd* fds, nfds_t count, int timeoutMs)
{
    if (StopSignalFd() >= 0)
        return poll(fds, count, timeoutMs);
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1'000'000L};
    return PollWatchingStops(fds, count, timeoutMs < 0 ? nullptr : &timeout);
}

int PollWatchingStops(pollfd* fds, nfds_t count, const timespec* timeout)
{
    if (StopSignalFd() >= 0)
        return ppoll(fds, count, timeout, nullptr);
    // No descriptor could be made for them (none was left): the held stop
    // signals are let in for the length of the wait, which one then ends at
    // once, and put back pending after it, as the descriptor would have left
    // them. One pending already comes in as the wait begins.
    SetLetInHandler();
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const sigset_t stops = StopSignals();
    for (int signal = 1; signal < NSIG; ++signal)
        if (sigismember(&stops, signal) == 1 && !StopSignalIgnored(signal))
            sigdelset(&mask, signal);
    const int result = ppoll(fds, count, timeout, &mask);
    const int error = errno;
    // Whichever thread took it in, one that came is put back by someone.
    if (const int signal = g_letIn.exchange(0))
        kill(getpid(), signal);
    errno = error;
    return result;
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
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd fds[2] = {{fd, events, 0}, {StopSignalFd(), POLLIN, 0}};
        const int count = PollWatchingStops(fds, StopSignalFd() >= 0 ? 2 : 1, timeoutMs);
        if (count < 0 && errno == EINTR) {
            // Without the descriptor a stop ends the wait this way.
            if (StopSignalFd() < 0 && StopSignalPending())
                return Readiness::Stopped;
            continue;
        }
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

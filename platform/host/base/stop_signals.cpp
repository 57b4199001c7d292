#include "host/base/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <iterator>

namespace host {

namespace {

// Those a run ends by, in order, after its window has closed: no run takes
// them, and whoever sent one expects the process to end of it (a timer that
// ran out, a limit reached), not to hear that it ended well.
constexpr int kEndingSignals[] = {SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU, SIGXFSZ, SIGSTKFLT};

// The ending signal taken in, or seen pending, first (0: none yet).
std::atomic<int> g_endingTaken{0};

}  // namespace

sigset_t StopSignals()
{
    sigset_t set = HeldStopSignals();
    sigdelset(&set, SIGALRM);
    return set;
}

sigset_t HeldStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPWR})
        sigaddset(&set, signal);
    for (int signal : kEndingSignals)
        sigaddset(&set, signal);
    return set;
}

bool EndsBySignal(int signal)
{
    return std::find(std::begin(kEndingSignals), std::end(kEndingSignals), signal) != std::end(kEndingSignals);
}

void NoteStopTaken(int signal)
{
    int none = 0;
    if (EndsBySignal(signal))
        g_endingTaken.compare_exchange_strong(none, signal);
}

void EndBySignalTaken()
{
    const int signal = g_endingTaken.load();
    if (signal == 0)
        return;
    // SIGXCPU and SIGXFSZ would also write a core image by default: of a run
    // that ended in order there is nothing to look at.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    // Raised while held, then let through: it ends the process here.
    raise(signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}

namespace {
// Set once the process holds them for its whole life.
bool g_heldForLife = false;
// The signals let in during a wait without a descriptor for them, one bit
// each, until they are put back pending.
std::atomic<uint64_t> g_letIn{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "set from a signal handler");
static_assert(NSIG <= 65, "one bit a signal");

void OnLetIn(int signal)
{
    g_letIn.fetch_or(uint64_t{1} << (signal - 1));
}

// The handler for a held signal let in, set once for each and kept: held
// outside the waits that let them in, they never reach it elsewhere.
void SetLetInHandler(int signal)
{
    static uint64_t set = 0;
    const uint64_t bit = uint64_t{1} << (signal - 1);
    if (set & bit)
        return;
    set |= bit;
    struct sigaction action {};
    action.sa_handler = OnLetIn;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}
}  // namespace

void HoldStopSignals()
{
    sigset_t set = HeldStopSignals();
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
    const sigset_t stops = HeldStopSignals();
    // Most looks find nothing: one intersection says so, where a look signal
    // by signal took a thousand instructions.
    sigset_t both;
    sigandset(&both, &stops, &pending);
    if (sigisemptyset(&both))
        return false;
    bool stop = false;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&stops, signal) != 1 || sigismember(&pending, signal) != 1)
            continue;
        if (!StopSignalIgnored(signal)) {
            stop = true;
            NoteStopTaken(signal);  // ends the process even if no wait takes it in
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
        sigset_t set = HeldStopSignals();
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

int PollWatchingStops(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* alsoLetIn)
{
    const bool stopsLetIn = StopSignalFd() < 0;
    if (!stopsLetIn && !alsoLetIn)
        return ppoll(fds, count, timeout, nullptr);
    // No descriptor could be made for them (none was left): the held
    // signals are let in for the length of the wait, which one then ends at
    // once, and put back pending after it, as a descriptor would have left
    // them. One pending already comes in as the wait begins.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const sigset_t stops = HeldStopSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        const bool letIn = (stopsLetIn && sigismember(&stops, signal) == 1) ||
                           (alsoLetIn && sigismember(alsoLetIn, signal) == 1);
        if (!letIn || StopSignalIgnored(signal))
            continue;
        SetLetInHandler(signal);
        sigdelset(&mask, signal);
    }
    const int result = ppoll(fds, count, timeout, &mask);
    const int error = errno;
    // Whichever thread took them in, those that came are put back by someone.
    const uint64_t came = g_letIn.exchange(0);
    for (int signal = 1; signal < NSIG; ++signal)
        if (came & (uint64_t{1} << (signal - 1)))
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

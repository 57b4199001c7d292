#include "host/windows/kernel_wait.h"

#include "host/base/stop_signals.h"
#include "host/windows/remote_windows.h"
#include "host/windows/window_manager.h"

#include <array>
#include <cerrno>
#include <algorithm>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace host {

namespace {

sigset_t RefreshSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    return set;
}

// The timeout as ppoll takes it (none: no limit), to the microsecond, where
// poll's whole milliseconds would stretch a 0.6 ms minute of the top speed
// to 1 ms.
std::optional<timespec> Timeout(std::optional<std::chrono::microseconds> timeout)
{
    if (!timeout)
        return std::nullopt;
    const int64_t us = std::max<int64_t>(timeout->count(), 0);
    return timespec{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000 * 1000)};
}

}  // namespace

void AskMainWindowToClose()
{
    if (HWND main = Windows().MainWindow())
        PostMessageW(main, WM_CLOSE, 0, 0);
}

void HoldRefreshSignal()
{
    sigset_t set = RefreshSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

KernelWait::KernelWait()
{
    // A run holds them from its start to its end, and then there is no mask
    // to change, or to put back.
    restoreMask_ = !StopSignalsHeldForLife();
    if (restoreMask_) {
        sigset_t set = StopSignals();
        sigprocmask(SIG_BLOCK, &set, &previousMask_);
    }
}

KernelWait::~KernelWait()
{
    if (refreshFd_ >= 0)
        close(refreshFd_);
    // Where the signals were held before, they stay held: one that comes
    // after the program has ended must not turn its exit code into a kill.
    if (restoreMask_)
        sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

void KernelWait::TakeRefreshSignal(std::function<void()> refresh)
{
    HoldRefreshSignal();
    sigset_t set = RefreshSignals();
    if (refreshFd_ < 0)
        refreshFd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    refresh_ = std::move(refresh);
}

void KernelWait::HandleRefreshSignals()
{
    signalfd_siginfo info;
    bool pressed = false;
    while (read(refreshFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        pressed = true;
    if (pressed && refresh_)
        refresh_();
}

void KernelWait::HandleSignals()
{
    signalfd_siginfo info;
    while (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        TakeStop(static_cast<int>(info.ssi_signo));
}

void KernelWait::HandlePendingSignals()
{
    const sigset_t stops = StopSignals();
    const timespec now{};
    for (int signal; (signal = sigtimedwait(&stops, nullptr, &now)) > 0;)
        TakeStop(signal);
}

void KernelWait::TakeStop(int signal)
{
    if (StopSignalIgnored(signal))
        return;
    NoteStopTaken(signal);
    stopTaken_ = true;
    AskMainWindowToClose();
}

std::vector<int> KernelWait::Wait(std::optional<std::chrono::microseconds> timeout, std::span<const int> watched,
                                  Watch watch, int writable)
{
    // Waiting is the end of any start: the next copy may now look.
    EndStart();
    // A look that cannot wait, at nothing but the stop signals (a script's
    // virtual clock between its events), asks which signals are pending; the
    // descriptor for them is made only once a wait needs it, or one is there
    // to take in, so that a short run makes none.
    const std::optional<timespec> limit = Timeout(timeout);
    if (limit && limit->tv_sec == 0 && limit->tv_nsec == 0 && watched.empty() && writable < 0 && refreshFd_ < 0 &&
        RemoteRequestFd() < 0 && !StopSignalPending())
        return {};
    if (signalFd_ < 0)
        signalFd_ = StopSignalFd();

    // The descriptors polled: held in place for the few a caller watches (the
    // terminal), so a wait that ends in its timeout allocates nothing. A
    // descriptor of -1 is passed over by poll.
    constexpr size_t kOwn = 4;
    std::array<pollfd, kOwn + kInlineWatched> inlineFds;
    std::vector<pollfd> manyFds;
    std::span<pollfd> fds(inlineFds.data(), kOwn + watched.size());
    if (watched.size() > kInlineWatched) {
        manyFds.resize(kOwn + watched.size());
        fds = manyFds;
    }
    fds[0] = pollfd{signalFd_, POLLIN, 0};
    fds[1] = pollfd{RemoteRequestFd(), POLLIN, 0};
    fds[2] = pollfd{refreshFd_, POLLIN, 0};
    fds[3] = pollfd{writable, POLLOUT, 0};
    // No events asked: poll still says POLLHUP and POLLERR.
    const short events = watch == Watch::Readable ? POLLIN : 0;
    for (size_t i = 0; i < watched.size(); i++)
        fds[kOwn + i] = pollfd{watched[i], events, 0};

    std::vector<int> ready;
    int count = PollWatchingStops(fds.data(), fds.size(), limit ? &*limit : nullptr);
    // Without their descriptor, a stop that came is left pending.
    if (signalFd_ < 0)
        HandlePendingSignals();
    if (count <= 0)
        return ready;  // the timeout, or an interruption: the caller looks again
    if (fds[0].revents & POLLIN)
        HandleSignals();
    if (fds[1].revents & (POLLIN | POLLERR | POLLHUP))
        HandleRemoteRequests();
    if (fds[2].revents & POLLIN)
        HandleRefreshSignals();
    if (fds[3].revents & (POLLOUT | POLLERR | POLLHUP))
        ready.push_back(writable);
    for (size_t i = kOwn; i < fds.size(); i++)
        if (fds[i].revents & (POLLIN | POLLERR | POLLHUP))
            ready.push_back(fds[i].fd);
    return ready;
}

}  // namespace host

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
        sigset_t set = HeldStopSignals();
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

void KernelWait::HandlePendingRefreshSignals()
{
    const sigset_t set = RefreshSignals();
    const timespec now{};
    bool pressed = false;
    while (sigtimedwait(&set, nullptr, &now) > 0)
        pressed = true;
    if (pressed)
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
    const sigset_t stops = HeldStopSignals();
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
        !refresh_ && RemoteRequestFd() < 0 && !StopSignalPending())
        return {};
    if (signalFd_ < 0)
        signalFd_ = StopSignalFd();

    // The descriptors polled: held in place for the few a caller watches (the
    // terminal), so a wait that ends in its timeout allocates nothing. Only
    // those there are go in: poll refuses (EINVAL) more entries than the
    // process may have descriptors, -1 ones counted, so under a limit of
    // three a wait with its unused entries would end at once, again and again.
    constexpr size_t kOwn = 4;
    enum class Role : unsigned char { Stops, Requests, Refresh, Writable, Watched };
    std::array<pollfd, kOwn + kInlineWatched> inlineFds;
    std::array<Role, kOwn + kInlineWatched> inlineRoles;
    std::vector<pollfd> manyFds;
    std::vector<Role> manyRoles;
    pollfd* fds = inlineFds.data();
    Role* roles = inlineRoles.data();
    if (watched.size() > kInlineWatched) {
        manyFds.resize(kOwn + watched.size());
        manyRoles.resize(kOwn + watched.size());
        fds = manyFds.data();
        roles = manyRoles.data();
    }
    size_t used = 0;
    auto add = [&](int fd, short events, Role role) {
        if (fd < 0)
            return;
        fds[used] = pollfd{fd, events, 0};
        roles[used++] = role;
    };
    add(signalFd_, POLLIN, Role::Stops);
    add(RemoteRequestFd(), POLLIN, Role::Requests);
    add(refreshFd_, POLLIN, Role::Refresh);
    add(writable, POLLOUT, Role::Writable);
    // No events asked: poll still says POLLHUP and POLLERR.
    const short events = watch == Watch::Readable ? POLLIN : 0;
    for (int fd : watched)
        add(fd, events, Role::Watched);

    std::vector<int> ready;
    // Without its descriptor (none was left under the process's limit),
    // SIGUSR1 ends the wait as the stops do without theirs, and is taken
    // from those pending.
    const sigset_t refreshSignals = RefreshSignals();
    const bool refreshLetIn = refresh_ && refreshFd_ < 0;
    int count = PollWatchingStops(fds, used, limit ? &*limit : nullptr, refreshLetIn ? &refreshSignals : nullptr);
    // Without their descriptor, a stop that came is left pending.
    if (signalFd_ < 0)
        HandlePendingSignals();
    if (refreshLetIn)
        HandlePendingRefreshSignals();
    if (count <= 0)
        return ready;  // the timeout, or an interruption: the caller looks again
    for (size_t i = 0; i < used; i++) {
        const short revents = fds[i].revents;
        switch (roles[i]) {
        case Role::Stops:
            if (revents & POLLIN)
                HandleSignals();
            break;
        case Role::Requests:
            if (revents & (POLLIN | POLLERR | POLLHUP))
                HandleRemoteRequests();
            break;
        case Role::Refresh:
            if (revents & POLLIN)
                HandleRefreshSignals();
            break;
        case Role::Writable:
            if (revents & (POLLOUT | POLLERR | POLLHUP))
                ready.push_back(writable);
            break;
        case Role::Watched:
            if (revents & (POLLIN | POLLERR | POLLHUP))
                ready.push_back(fds[i].fd);
            break;
        }
    }
    return ready;
}

}  // namespace host

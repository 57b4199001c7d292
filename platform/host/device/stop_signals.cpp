#include "host/device/stop_signals.h"

#include <cerrno>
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

void HoldStopSignals()
{
    sigset_t set = StopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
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
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {StopSignalFd(), POLLIN, 0}};
        const int count = poll(fds, StopSignalFd() >= 0 ? 2 : 1, -1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || (fds[0].revents & (events | POLLERR | POLLHUP | POLLNVAL)) != 0)
            return true;
        if (fds[1].revents & POLLIN)
            return false;
    }
}

}  // namespace host

#include "host/terminal/write_rescue.h"

#include "host/base/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

// How long a write is given after the output is started again, before what
// the terminal holds is dropped; and how often the thread looks again while
// a stop is pending but not yet taken in.
constexpr int kPatienceMs = 50;

}  // namespace

WriteRescue::WriteRescue(int terminalFd) : terminalFd_(terminalFd), stopFd_(StopSignalFd())
{
    endFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (endFd_ < 0)
        return;
    // Every signal held in the thread, so that none is ever handled there
    // (the terminal's own signals and the stop signals are the kernel
    // wait's); the thread starts with the mask it is created under.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        thread_ = std::thread([this] { Watch(); });
    } catch (...) {
        // No thread: writes are as they were, unrescued.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WriteRescue::~WriteRescue()
{
    if (thread_.joinable()) {
        uint64_t one = 1;
        while (write(endFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    if (endFd_ >= 0)
        close(endFd_);
}

void WriteRescue::Watch()
{
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {endFd_, POLLIN, 0}};
        if (PollWatchingStops(fds, 2, -1) < 0) {
            // Without the descriptor for them, a stop ends the wait this way.
            if (errno != EINTR)
                return;
            if (stopFd_ >= 0)
                continue;
        } else if (fds[1].revents & POLLIN) {
            return;
        }
        // A signal that is ignored is no stop (and is dropped here).
        if (!StopSignalPending())
            continue;
        // A stop is pending. Until the kernel wait has taken it in, a write
        // found under way is helped on: output stopped by another process
        // is started again at once, and if a write still waits a little
        // later, what the terminal holds for its reader is dropped.
        bool started = false;
        for (;;) {
            if (writing_.load()) {
                if (started) {
                    // Dropping wakes no writer; stopping and starting the
                    // output again does.
                    tcflush(terminalFd_, TCOFLUSH);
                    tcflow(terminalFd_, TCOOFF);
                }
                tcflow(terminalFd_, TCOON);
                started = true;
            }
            pollfd end{endFd_, POLLIN, 0};
            if (poll(&end, 1, kPatienceMs) > 0)
                return;
            pollfd stop{stopFd_, POLLIN, 0};
            if (stopFd_ >= 0 ? poll(&stop, 1, 0) != 1 : !StopSignalPending())
                break;  // taken in
        }
    }
}

}  // namespace host

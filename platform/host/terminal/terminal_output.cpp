#include "host/terminal/terminal_output.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace host {

namespace {

// The most that may wait for the terminal: far more than a whole drawing of
// the largest screen takes, so that only a terminal that takes nothing for a
// long time loses any, and then the next drawing is whole.
constexpr std::size_t kMostPending = std::size_t{1} << 20;
// Room in the pipe for one update of the largest screen, where the system
// allows it (a pipe holds 64 KiB otherwise, far more than an update writes).
constexpr int kPipeRoom = 1 << 20;

// The terminal opened again: a description of the program's own, whose
// O_NONBLOCK nobody else shares (setting it on standard output would change
// the shell's).
int OpenOwnTerminal(int fd)
{
    const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (const char* name = ttyname(fd)) {
        const int opened = open(name, flags);
        if (opened >= 0)
            return opened;
    }
    return open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags);
}

void Close(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

TerminalOutput::TerminalOutput(int cursesFd)
{
    int ends[2];
    terminalFd_ = OpenOwnTerminal(cursesFd);
    if (terminalFd_ < 0 || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Nothing to write through but curses' own descriptor: its writes
        // go straight to the terminal, as they would without this.
        Close(terminalFd_);
        return;
    }
    pipeRead_ = ends[0];
    // Curses' writes wait for room rather than fail (it would try again and
    // again): the writer's end blocks, and is drained after every update,
    // which fits in it many times over.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
    fcntl(ends[1], F_SETPIPE_SZ, kPipeRoom);
    dup2(ends[1], cursesFd);
    fcntl(cursesFd, F_SETFD, FD_CLOEXEC);
    close(ends[1]);
}

TerminalOutput::~TerminalOutput()
{
    Close(pipeRead_);
    Close(terminalFd_);
}

void TerminalOutput::Deliver()
{
    if (pipeRead_ < 0)
        return;
    Drain();
    Send();
}

void TerminalOutput::Drain()
{
    // One read takes an update, a few hundred bytes at a tick.
    char bytes[16384];
    for (;;) {
        const ssize_t got = read(pipeRead_, bytes, sizeof bytes);
        if (got > 0)
            pending_.append(bytes, static_cast<std::size_t>(got));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < static_cast<ssize_t>(sizeof bytes))
            break;
    }
    if (pending_.size() - sent_ > kMostPending) {
        pending_.clear();
        sent_ = 0;
        lost_ = true;
    }
}

void TerminalOutput::Send()
{
    while (Pending()) {
        const ssize_t wrote = write(terminalFd_, pending_.data() + sent_, pending_.size() - sent_);
        if (wrote > 0) {
            sent_ += static_cast<std::size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno != EAGAIN) {
            // The terminal is gone (hung up): nothing will take it.
            pending_.clear();
            sent_ = 0;
        }
        break;
    }
    if (!Pending()) {
        pending_.clear();  // the storage stays, for the next update
        sent_ = 0;
    }
}

bool TerminalOutput::TakeLost()
{
    const bool lost = lost_;
    lost_ = false;
    return lost;
}

void TerminalOutput::Finish(std::chrono::milliseconds patience)
{
    const auto until = std::chrono::steady_clock::now() + patience;
    Send();
    while (Pending()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd room{terminalFd_, POLLOUT, 0};
        if (poll(&room, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR)
            break;
        Send();
    }
    pending_.clear();
    sent_ = 0;
}

}  // namespace host

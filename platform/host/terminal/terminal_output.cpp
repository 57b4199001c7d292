#include "host/terminal/terminal_output.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace host {

namespace {

// Room in the pipe for many updates of the largest screen, where the system
// allows it (a pipe holds 64 KiB otherwise, still far more than an update
// writes): half of it may wait for a terminal that takes nothing, and past
// that what waits is let go and the next drawing is whole.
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
    // again): the writer's end blocks, and never fills (see most_).
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
    fcntl(ends[1], F_SETPIPE_SZ, kPipeRoom);
    const int room = fcntl(ends[1], F_GETPIPE_SZ);
    most_ = static_cast<std::size_t>(room > 0 ? room : 65536) / 2;
    dup2(ends[1], cursesFd);
    fcntl(cursesFd, F_SETFD, FD_CLOEXEC);
    close(ends[1]);
}

TerminalOutput::~TerminalOutput()
{
    Close(pipeRead_);
    Close(terminalFd_);
}

std::size_t TerminalOutput::Held() const
{
    int held = 0;
    return ioctl(pipeRead_, FIONREAD, &held) == 0 && held > 0 ? static_cast<std::size_t>(held) : 0;
}

void TerminalOutput::Drop()
{
    char bytes[16384];
    while (read(pipeRead_, bytes, sizeof bytes) > 0) {
    }
    pending_.clear();
    sent_ = 0;
    state_ = State::Sent;
}

void TerminalOutput::Deliver()
{
    if (pipeRead_ < 0)
        return;
    // While the terminal takes nothing, updates gather in the pipe; past
    // half of it they are let go, so that curses never waits for room.
    if (state_ == State::Waiting && (copies_ ? pending_.size() - sent_ : Held()) > most_) {
        Drop();
        lost_ = true;
        return;
    }
    Send(false);
}

TerminalOutput::Watched TerminalOutput::Watch() const
{
    switch (state_) {
    case State::Sent: break;
    case State::Unsure: return Watched{pipeRead_, false};
    case State::Waiting: return Watched{terminalFd_, true};
    }
    return {};
}

void TerminalOutput::Ready() { Send(true); }

void TerminalOutput::Send(bool left)
{
    if (copies_) {
        Copy();
        return;
    }
    for (;;) {
        // One move takes an update: whether any is left, the next wait
        // says (the pipe readable), at no cost to a tick that sent it all.
        const ssize_t moved = splice(pipeRead_, nullptr, terminalFd_, nullptr, static_cast<std::size_t>(kPipeRoom),
                                     SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
        if (moved > 0) {
            state_ = State::Unsure;
            return;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved < 0 && errno == EAGAIN) {
            // An empty pipe or a terminal without room: known to be the
            // terminal once the pipe is known to hold some.
            state_ = left ? State::Waiting : State::Unsure;
            return;
        }
        if (moved == 0) {
            state_ = State::Sent;
            return;
        }
        if (errno == EINVAL) {
            // A terminal that takes no splice, or one hung up (its other
            // end closed): a write tells which.
            copies_ = true;
            Copy();
            return;
        }
        Drop();  // the terminal is gone (hung up): nothing will take it
        return;
    }
}

void TerminalOutput::Copy()
{
    char bytes[16384];
    for (;;) {
        const ssize_t got = read(pipeRead_, bytes, sizeof bytes);
        if (got > 0)
            pending_.append(bytes, static_cast<std::size_t>(got));
        else if (!(got < 0 && errno == EINTR))
            break;
    }
    while (sent_ < pending_.size()) {
        const ssize_t wrote = write(terminalFd_, pending_.data() + sent_, pending_.size() - sent_);
        if (wrote > 0) {
            sent_ += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else if (wrote < 0 && errno != EAGAIN) {
            // The terminal is gone (hung up: EIO): nothing will take it, and
            // waiting for room would find the terminal ready at once, for ever.
            Drop();
            return;
        } else {
            break;
        }
    }
    if (sent_ < pending_.size()) {
        state_ = State::Waiting;
        return;
    }
    pending_.clear();  // the storage stays, for the next update
    sent_ = 0;
    state_ = State::Sent;
}

bool TerminalOutput::TakeLost()
{
    const bool lost = lost_;
    lost_ = false;
    return lost;
}

void TerminalOutput::Finish(std::chrono::milliseconds patience)
{
    if (pipeRead_ < 0)
        return;
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        Send(true);
        if (copies_ ? state_ == State::Sent : Held() == 0)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd room{terminalFd_, POLLOUT, 0};
        if (poll(&room, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR)
            break;
    }
    Drop();
}

}  // namespace host

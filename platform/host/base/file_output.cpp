#include "host/base/file_output.h"

#include <cstring>

#include "host/base/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace host {

ssize_t FileOutput::WriteSome(const char* data, size_t size) noexcept
{
    if (room_ == Room::Unknown) {
        struct stat info {};
        if (fstat(fd_, &info) != 0)
            room_ = Room::PollFirst;
        else if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))
            room_ = Room::Always;
        else if (S_ISFIFO(info.st_mode))
            room_ = Room::AskThePipe;
        else if (S_ISSOCK(info.st_mode))
            room_ = Room::AskTheSocket;
        else
            room_ = Room::PollFirst;
    }
    switch (room_) {
    case Room::AskThePipe: {
        iovec piece{const_cast<char*>(data), size};
        const ssize_t written = pwritev2(fd_, &piece, 1, -1, RWF_NOWAIT);
        if (written < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)) {
            // A kernel whose pipes cannot be asked so (before 6.4): polled.
            room_ = Room::PollFirst;
            return WriteSome(data, size);
        }
        return written;
    }
    case Room::AskTheSocket: {
        const ssize_t written = send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) {
            room_ = Room::PollFirst;
            return WriteSome(data, size);
        }
        return written;
    }
    case Room::PollFirst:
        if (!WaitReadyOrStopped(fd_, POLLOUT)) {
            errno = EAGAIN;
            stopped_ = true;
            return -1;
        }
        return write(fd_, data, size);
    case Room::Always:
    case Room::Unknown:
        break;
    }
    return write(fd_, data, size);
}

Result<void> FileOutput::Write(std::string_view text)
{
    if (failure_ || stopped_)
        return Outcome();
    while (!text.empty()) {
        // Room is waited for in the kernel with the stop signals, never in
        // the write itself: a reader that stopped reading leaves the run
        // deaf to nothing. Only a write that found no room waits, so a line
        // that fits costs one system call.
        // One pipe buffer's worth at most goes in one write: that much goes
        // in whole or not at all, and a line of up to that size stays whole.
        errno = 0;
        const ssize_t written = WriteSome(text.data(), std::min<size_t>(text.size(), PIPE_BUF));
        if (stopped_)
            return Outcome();
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReadyOrStopped(fd_, POLLOUT)) {
                stopped_ = true;
                return Outcome();
            }
            continue;
        }
        if (written <= 0) {
            // A write that wrote nothing and gave no reason would otherwise
            // be tried for ever.
            failure_ = written < 0 ? errno : 0;
            return Outcome();
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    return {};
}

Result<void> FileOutput::Outcome() const
{
    if (stopped_)
        return Stopped();
    if (failure_)
        return Fail(*failure_ ? std::strerror(*failure_) : "no reason given", *failure_);
    return {};
}

FileOutput& StandardOutput() noexcept
{
    static FileOutput output(STDOUT_FILENO);
    return output;
}

FileOutput& StandardError() noexcept
{
    static FileOutput output(STDERR_FILENO);
    return output;
}

void WriteToStandardError(std::string_view message) { (void)StandardError().Write(message); }

}  // namespace host

#include "host/device/file_output.h"

#include "host/device/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace host {

bool FileOutput::Write(std::string_view text) noexcept
{
    while (!text.empty()) {
        // Room is waited for in the kernel with the stop signals, never in
        // the write itself: a reader that stopped reading leaves the run
        // deaf to nothing.
        if (!WaitReadyOrStopped(fd_, POLLOUT)) {
            stopped_ = true;
            return false;
        }
        // Room for one pipe buffer's worth is what poll promises, so no more
        // goes in one write; a line of up to that size still goes whole.
        errno = 0;
        const ssize_t written = write(fd_, text.data(), std::min<size_t>(text.size(), PIPE_BUF));
        if (written < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;  // EAGAIN: a non-blocking descriptor whose room was taken meanwhile
        if (written <= 0) {
            // A write that wrote nothing and gave no reason would otherwise
            // be tried for ever.
            if (!failure_)
                failure_ = written < 0 ? errno : 0;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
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

}  // namespace host

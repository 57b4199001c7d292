#include "host/device/file_output.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace host {

bool FileOutput::Write(std::string_view text) noexcept
{
    while (!text.empty()) {
        errno = 0;
        const ssize_t written = write(fd_, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left non-blocking by whoever started us: wait for
            // room, as a blocking write would.
            pollfd room{fd_, POLLOUT, 0};
            poll(&room, 1, -1);
            continue;
        }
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

#include "host/status/status_clicks.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace host {

namespace {

// Far more than any click a bar writes: a longer line is no click, and is
// not held.
constexpr size_t kLongestClick = 4096;

}  // namespace

bool IsClick(std::string_view line)
{
    const size_t start = line.find_first_not_of(" \t\r,[");
    if (start == std::string_view::npos || line[start] != '{')
        return false;
    const size_t end = line.find_last_not_of(" \t\r");
    return line[end] == '}' && line.find("\"button\"", start) != std::string_view::npos;
}

int ClickReader::ReadClicks()
{
    if (!open_)
        return 0;
    char chunk[1024];
    // Never a read that waits: another reader of the same input (a bar that
    // shares its own) may take what the wait saw first. recv on a socket; on
    // a pipe a read asked not to wait, or one that polls first where the
    // kernel cannot be asked so (its descriptor is shared, so it is never
    // made non-blocking).
    ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && errno == ENOTSOCK) {
        iovec into{chunk, sizeof chunk};
        got = preadv2(fd_, &into, 1, -1, RWF_NOWAIT);
        if (got < 0 && (errno == EOPNOTSUPP || errno == EINVAL)) {
            pollfd input{fd_, POLLIN, 0};
            got = poll(&input, 1, 0) == 1 ? read(fd_, chunk, sizeof chunk) : (errno = EAGAIN, -1);
        }
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return 0;
    if (got <= 0) {
        open_ = false;
        pending_.clear();
        return 0;
    }
    int clicks = 0;
    for (std::string_view text(chunk, static_cast<size_t>(got)); !text.empty();) {
        const size_t end = text.find('\n');
        const std::string_view piece = text.substr(0, end);
        if (!skipping_) {
            if (pending_.size() + piece.size() > kLongestClick) {
                skipping_ = true;
                pending_.clear();
            } else {
                pending_ += piece;
            }
        }
        if (end == std::string_view::npos)
            break;
        if (!skipping_ && IsClick(pending_))
            clicks++;
        skipping_ = false;
        pending_.clear();
        text.remove_prefix(end + 1);
    }
    return clicks;
}

}  // namespace host

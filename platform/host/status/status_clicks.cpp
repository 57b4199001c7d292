#include "host/status/status_clicks.h"

#include <cerrno>

#include <sys/socket.h>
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
    // recv on a socket, so that a byte left unread is never waited for; read
    // on a pipe, which the wait said holds something.
    ssize_t got = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && errno == ENOTSOCK)
        got = read(fd_, chunk, sizeof chunk);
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

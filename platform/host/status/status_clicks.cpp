#include "host/status/status_clicks.h"

#include <cerrno>

#include <poll.h>
#include <sys/epoll.h>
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

ClickWatch::ClickWatch(int inputFd, int outputFd, OutputKind outputKind)
    : outputFd_(outputFd), watchOutput_(outputKind == OutputKind::Pipe || outputKind == OutputKind::StreamSocket)
{
    const bool inputCarries = MayCarryClicks(inputFd);
    if (inputCarries)
        sources_.emplace_back(inputFd);
    if (outputKind == OutputKind::StreamSocket && !(inputCarries && SameFile(inputFd, outputFd)))
        sources_.emplace_back(outputFd);
    if (sources_.empty())
        return;
    watch_ = FileDescriptor(epoll_create1(EPOLL_CLOEXEC));
    bool watched = bool(watch_);
    for (const ClickReader& source : sources_) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = source.Fd();
        watched = watched && epoll_ctl(watch_.Get(), EPOLL_CTL_ADD, source.Fd(), &event) == 0;
    }
    if (watched && watchOutput_ && outputFd_ != sources_.back().Fd()) {
        // Its going alone: POLLHUP and POLLERR, which epoll always reports.
        epoll_event event{};
        event.data.fd = outputFd_;
        watched = epoll_ctl(watch_.Get(), EPOLL_CTL_ADD, outputFd_, &event) == 0;
    }
    if (!watched) {
        sources_.clear();
        watch_ = FileDescriptor();
    }
}

ClickWatch::Seen ClickWatch::Take()
{
    Seen seen;
    epoll_event events[4];
    const int count = epoll_wait(watch_.Get(), events, 4, 0);
    for (int i = 0; i < count; i++) {
        const int fd = events[i].data.fd;
        for (ClickReader& source : sources_) {
            if (source.Fd() != fd || !source.Open())
                continue;
            seen.clicks += source.ReadClicks();
            if (source.Open())
                continue;
            // Its end is no reason to stop. An output that ended its writing
            // (as tmux does for a job) is still watched for its reader's going.
            epoll_event event{};
            event.data.fd = fd;
            epoll_ctl(watch_.Get(), fd == outputFd_ && watchOutput_ ? EPOLL_CTL_MOD : EPOLL_CTL_DEL, fd, &event);
        }
        if (fd == outputFd_ && watchOutput_ && ReaderGone(outputFd_))
            seen.readerGone = true;
    }
    return seen;
}

}  // namespace host

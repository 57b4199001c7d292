// The request channel: each copy's datagram socket in the folder, on which
// another copy asks it to bring a window to the front, sending one end of a
// pipe for the answer.
#include "host/instances/instance_registry.h"

#include "host/instances/registry_files.h"
#include "host/base/stop_signals.h"
#include "host/base/time_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace host {

using namespace registry;

namespace {

// A bound on one round of requests, so a flood of datagrams costs a known
// amount of work.
constexpr size_t kMaxRequestsTaken = 64;

std::string Describe(int error) { return std::strerror(error); }

std::optional<sockaddr_un> SocketAddress(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

const sockaddr* AsSocketAddress(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// One byte to a descriptor another process sent, in a write that cannot wait:
// its end may be shared with others and left blocking, so neither its flags
// nor a poll before the write can be trusted (another writer may fill it in
// between). A pipe is asked not to wait in the write itself (RWF_NOWAIT) or,
// on a kernel that cannot, written through a description of its own opened
// non-blocking; a socket is sent to with MSG_DONTWAIT. Nothing else is an
// answer's way back, and is not written to at all.
ssize_t WriteWithoutWaiting(int fd, char word)
{
    struct stat kind {};
    if (fstat(fd, &kind) != 0)
        return -1;
    if (S_ISSOCK(kind.st_mode))
        return send(fd, &word, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (!S_ISFIFO(kind.st_mode)) {
        errno = EBADF;
        return -1;
    }
    iovec piece{&word, 1};
    const ssize_t written = pwritev2(fd, &piece, 1, -1, RWF_NOWAIT);
    if (written >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS))
        return written;
    // A pipe's entry in /proc opens the pipe itself, in a new description.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    FileDescriptor own(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!own)
        return -1;
    struct stat reopened {};
    if (fstat(own.Get(), &reopened) != 0 || !SameFile(reopened, kind)) {
        errno = EBADF;
        return -1;
    }
    return write(own.Get(), &word, 1);
}

}  // namespace

std::string InstanceRegistry::OpenChannel()
{
    // Socket addresses hold only about a hundred bytes, and a path could be
    // swapped under us; the descriptor's entry in /proc is short and always
    // leads to the folder we checked. Without /proc, the folder's own path.
    struct stat folder {};
    struct stat viaProc {};
    std::string procPrefix = "/proc/self/fd/" + std::to_string(directory_.Get());
    if (fstat(directory_.Get(), &folder) == 0 && stat(procPrefix.c_str(), &viaProc) == 0 && SameFile(folder, viaProc))
        socketPrefix_ = procPrefix + "/";
    else
        socketPrefix_ = folder_.string() + "/";

    channelFileName_ = Format(FileName{owner_, token_, 0, FileKind::Channel});
    std::optional<sockaddr_un> address = SocketAddress(SocketPath(channelFileName_));
    if (!address) {
        channelFileName_.clear();
        return "the folder's path is too long for a socket address";
    }
    channel_ = Fd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!channel_) {
        channelFileName_.clear();
        return "cannot make the request channel: " + Describe(errno);
    }
    if (bind(channel_.Get(), AsSocketAddress(*address), sizeof *address) != 0) {
        channelFileName_.clear();
        return "cannot bind the request channel: " + Describe(errno);
    }
    // The umask takes bits from the socket as the kernel makes it (0200
    // would leave it unwritable even by its owner): the copy's own mode, set
    // before it publishes anything, so no sender ever meets the other one.
    if (fchmodat(directory_.Get(), channelFileName_.c_str(), 0600, 0) != 0)
        return "cannot open the request channel to this user: " + Describe(errno);
    return {};
}

std::string InstanceRegistry::SocketPath(std::string_view fileName) const
{
    return socketPrefix_ + std::string(fileName);
}

void InstanceRegistry::RemoveIfUnreachable(const std::string& channelFileName) const
{
    struct stat status {};
    if (fstatat(directory_.Get(), channelFileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(status.st_mode) || status.st_uid != geteuid())
        return;
    std::optional<sockaddr_un> address = SocketAddress(SocketPath(channelFileName));
    Fd probe(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!address || !probe)
        return;
    // Nobody has the socket bound any more: its copy is gone.
    if (connect(probe.Get(), AsSocketAddress(*address), sizeof *address) != 0 && errno == ECONNREFUSED)
        RemoveFile(channelFileName);
}

InstanceRegistry::HandOver InstanceRegistry::RequestActivation(const RemoteWindow& window, ComesForward what,
                                                               std::chrono::milliseconds patience) const
{
    const auto deadline = Time().Now() + patience;
    bool refused = false;
    HandOver outcome = AskOnce(window, what, deadline, refused);
    // A copy of an earlier build, still running after an upgrade, reads the
    // pop-up's bit as part of the handle, knows no such window and says no.
    // Asked again for the window alone it hands over as it always did,
    // rather than this start running as a second copy beside it.
    if (refused && what == ComesForward::LastActivePopup)
        outcome = AskOnce(window, ComesForward::Window, deadline, refused);
    return outcome;
}

InstanceRegistry::HandOver InstanceRegistry::AskOnce(const RemoteWindow& window, ComesForward what,
                                                     std::chrono::steady_clock::time_point deadline,
                                                     bool& refused) const
{
    HandOver outcome;
    refused = false;
    if (!problem_.empty() || window.pid <= 0 || window.copyToken == 0)
        return outcome;
    std::string channelFileName = Format(FileName{window.pid, window.copyToken, 0, FileKind::Channel});
    struct stat status {};
    if (fstatat(directory_.Get(), channelFileName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(status.st_mode) || status.st_uid != geteuid())
        return outcome;
    // A start asked to stop asks nothing more: the copy must not come
    // forward for a start that is no longer there to say so.
    if (StopSignalPending()) {
        outcome.result = HandOver::Result::Stopped;
        return outcome;
    }
    std::optional<sockaddr_un> address = SocketAddress(SocketPath(channelFileName));
    Fd sender(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    int replyEnds[2];
    if (!address || !sender || pipe2(replyEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        outcome.result = HandOver::Result::NoAnswer;
        outcome.error = errno;
        return outcome;
    }
    Fd reply(replyEnds[0]);
    Fd replyToSend(replyEnds[1]);
    // Connected, so that a poll for room on it asks about the copy's queue.
    if (connect(sender.Get(), AsSocketAddress(*address), sizeof *address) != 0) {
        // Nobody has the socket bound any more: the copy is gone.
        const bool gone = errno == ECONNREFUSED || errno == ENOENT;
        outcome.result = gone ? HandOver::Result::Gone : HandOver::Result::NoAnswer;
        outcome.error = errno;
        return outcome;
    }

    std::string request = EncodeRequest(RequestRecord{window.handle, what == ComesForward::LastActivePopup});
    iovec bytes{request.data(), request.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msghdr message{};
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* passed = CMSG_FIRSTHDR(&message);
    passed->cmsg_level = SOL_SOCKET;
    passed->cmsg_type = SCM_RIGHTS;
    passed->cmsg_len = CMSG_LEN(sizeof(int));
    const int sentFd = replyToSend.Get();
    std::memcpy(CMSG_DATA(passed), &sentFd, sizeof sentFd);
    // Each wait below is in the kernel with the stop signals: a stop ends it.
    const auto waitFor = [&](int fd, short events) {
        const Readiness readiness = Time().WaitReadyUntil(fd, events, deadline);
        if (readiness != Readiness::Ready)
            outcome.result = readiness == Readiness::Stopped ? HandOver::Result::Stopped : HandOver::Result::NoAnswer;
        return readiness == Readiness::Ready;
    };
    ssize_t sent;
    for (;;) {
        sent = sendmsg(sender.Get(), &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A stopped copy's queue (ten datagrams by default) fills: wait for
        // room within the patience, rather than lose the request or wait for
        // ever.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(sender.Get(), POLLOUT))
                return outcome;
            continue;
        }
        break;
    }
    if (sent != static_cast<ssize_t>(request.size())) {
        // Nobody has the socket bound any more: the copy is gone.
        const bool gone = sent < 0 && (errno == ECONNREFUSED || errno == ENOENT);
        outcome.result = gone ? HandOver::Result::Gone : HandOver::Result::NoAnswer;
        outcome.error = sent < 0 ? errno : 0;
        return outcome;
    }
    // Only the copy holds the pipe's writing end now: should it end before it
    // answers, the kernel closes that end, queued request and all.
    replyToSend = Fd();
    for (;;) {
        if (!waitFor(reply.Get(), POLLIN))
            return outcome;
        char word = 0;
        const ssize_t got = read(reply.Get(), &word, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        outcome.result = got == 1 && word == 'Y' ? HandOver::Result::Answered : HandOver::Result::Gone;
        refused = got == 1 && word == 'N';
        return outcome;
    }
}

void InstanceRegistry::ActivationRequest::Answer(bool broughtForward)
{
    if (!reply_)
        return;
    const char word = broughtForward ? 'Y' : 'N';
    // A start's own pipe is fresh and has room for the byte; a sender that
    // gave up has closed its end. Whatever came in its place, the answer is
    // written once and never waited for: a requester that takes nothing is
    // dropped, and the copy goes on to the next start.
    while (WriteWithoutWaiting(reply_.Get(), word) < 0 && errno == EINTR) {
    }
    reply_ = FileDescriptor();
}

int InstanceRegistry::RequestFd() const { return InUse() ? channel_.Get() : -1; }

std::vector<InstanceRegistry::ActivationRequest> InstanceRegistry::TakeActivationRequests()
{
    std::vector<ActivationRequest> requests;
    if (!InUse())
        return requests;
    for (size_t taken = 0; taken < kMaxRequestsTaken; ++taken) {
        // One byte more than a request, so that a longer datagram shows.
        std::array<char, kRequestSize + 1> buffer{};
        iovec bytes{buffer.data(), buffer.size()};
        // Room for a few descriptors: any beyond the one a request carries
        // are closed here, and any beyond this room by the kernel.
        alignas(cmsghdr) std::array<char, CMSG_SPACE(4 * sizeof(int))> control{};
        msghdr message{};
        message.msg_iov = &bytes;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        ssize_t got = recvmsg(channel_.Get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        Fd reply;
        for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
            if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof fd);
                Fd received(fd);
                if (!reply)
                    reply = std::move(received);
            }
        }
        std::optional<RequestRecord> asked = DecodeRequest(std::string_view(buffer.data(), static_cast<size_t>(got)));
        if (!asked)
            continue;
        ActivationRequest request(asked->handle, asked->withLastActivePopup ? ComesForward::LastActivePopup : ComesForward::Window,
                                  std::move(reply));
        if (published_.contains(asked->handle))
            requests.push_back(std::move(request));
    }
    return requests;
}

}  // namespace host

/*
 * Sorts an output descriptor by kind and finds out, without waiting, whether its reader has gone.
 * Pipes and stream sockets show that in poll; a datagram socket's peer is looked up by asking the
 * kernel over a netlink socket, which DatagramPeer opens once and keeps. A check that cannot get
 * an answer reports the reader as still there, so a failed lookup does not end a run.
 */
#include "host/status/status_output.h"

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

OutputKind KindOf(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return OutputKind::Other;
    if (S_ISFIFO(status.st_mode))
        return OutputKind::Pipe;
    if (!S_ISSOCK(status.st_mode))
        return OutputKind::Other;
    int type = 0;
    // A socket counts as a stream unless it is known to be a datagram one, so a type that cannot
    // be read ends up as StreamSocket too.
    socklen_t size = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_DGRAM)
        return OutputKind::DatagramSocket;
    return OutputKind::StreamSocket;
}

bool MayCarryClicks(int fd) { return KindOf(fd) != OutputKind::Other; }

// Two descriptor numbers may refer to one socket, as after dup, so the files are compared. Inode
// numbers are unique only within a device, hence both fields. A failed fstat counts as different.
bool SameFile(int a, int b)
{
    struct stat first {}, second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool ReaderGone(int fd)
{
    // No events are asked for, since POLLERR and POLLHUP are reported regardless. Data waiting to
    // be read therefore does not make poll return 1.
    pollfd output{fd, 0, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

bool ReaderWentAway(int error)
{
    return error == EPIPE || error == ECONNRESET || error == ECONNREFUSED || error == ENOTCONN;
}

DatagramPeer::DatagramPeer(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) == 0)
        inode_ = status.st_ino;
}

// One request for this socket alone (sock_diag(7), unix_diag): its peer's
// inode, which is 0 once the peer has been closed, or none where it never
// had one.
bool DatagramPeer::Gone()
{
    if (!usable_)
        return false;
    // Opened at the first call and reused by later ones. A failure here or in the send below
    // clears usable_, and later calls then return false at once.
    if (!diagnostics_) {
        diagnostics_ = FileDescriptor(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
        if (!diagnostics_) {
            usable_ = false;
            return false;
        }
    }
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0u;
    ask.request.udiag_ino = static_cast<__u32>(inode_);
    // Without this flag the answer would carry no peer attribute, and the end of this method would
    // take the peer for gone.
    ask.request.udiag_show = UDIAG_SHOW_PEER;
    ask.request.udiag_cookie[0] = ask.request.udiag_cookie[1] = ~0u;  // no cookie: by inode alone
    if (send(diagnostics_.Get(), &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask)) {
        usable_ = false;
        return false;
    }
    alignas(nlmsghdr) char answer[1024];
    // The answer is queued by the time send returns; nothing is waited for.
    const ssize_t got = recv(diagnostics_.Get(), answer, sizeof answer, MSG_DONTWAIT);
    // Nothing usable was read, but usable_ stays set, so the next call asks again.
    if (got < static_cast<ssize_t>(sizeof(nlmsghdr)))
        return false;
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || !NLMSG_OK(header, static_cast<unsigned>(got))) {
        // Only an error reply ends the lookups for good; another unexpected or truncated one just
        // leaves this call without an answer.
        usable_ = header->nlmsg_type != NLMSG_ERROR ? usable_ : false;  // no diagnostics for this family here
        return false;
    }
    // Signed, so that a reply too short for its fixed part comes out negative instead of wrapping
    // to a huge length. A 40-byte reply leaves 40 - 16 - 16 = 8 bytes: one attribute header and a
    // 4-byte inode.
    const int payload = static_cast<int>(NLMSG_PAYLOAD(header, 0)) - static_cast<int>(NLMSG_ALIGN(sizeof(unix_diag_msg)));
    if (payload < 0)
        return false;
    const auto* attribute =
        reinterpret_cast<const rtattr*>(static_cast<const char*>(NLMSG_DATA(header)) + NLMSG_ALIGN(sizeof(unix_diag_msg)));
    for (int left = payload; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof(__u32)) {
            __u32 peer = 0;
            std::memcpy(&peer, RTA_DATA(attribute), sizeof peer);
            return peer == 0;
        }
    }
    return true;  // no peer at all
}

}  // namespace host

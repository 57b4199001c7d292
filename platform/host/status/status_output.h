// What a status-bar run's output is, and how its reader's going shows: a
// pipe's or a stream socket's in poll; a datagram socket's peer in no wait at
// all (the kernel says nothing to the other end), so it is asked after.
#pragma once

#include "host/base/file_descriptor.h"

#include <sys/types.h>

namespace host {

enum class OutputKind { Other, Pipe, StreamSocket, DatagramSocket };

OutputKind KindOf(int fd);

// A pipe or a socket, whose other end a bar may write clicks to.
bool MayCarryClicks(int fd);

// Two descriptors of one open file (a socket that is both standard input and
// output, as tmux gives its jobs).
bool SameFile(int a, int b);

// The other end of a pipe or a stream socket is closed (poll says so).
bool ReaderGone(int fd);

// A write that failed with `error` because the reader went away (a closed
// pipe or socket), the normal end of a status run; any other failure (a
// full disk, an output that was never open for writing) is the run's fault.
bool ReaderWentAway(int error);

// Asks the kernel's socket diagnostics whether a connected datagram socket's
// peer is still open. Where they cannot answer (no such service here), the
// peer counts as there: its going is then noticed at the next line.
class DatagramPeer {
public:
    explicit DatagramPeer(int fd);
    bool Gone();

private:
    ino_t inode_ = 0;
    FileDescriptor diagnostics_;
    bool usable_ = true;
};

}  // namespace host

// Clicks that a bar writes to a status-bar run (on its standard input, or on
// the socket that is its output): each a JSON object with a "button" member
// on a line of its own, as i3bar's protocol sends them. A click asks for a
// Refresh; anything else read there is passed over, and the input's end or
// failure only ends the reading, never the run.
#pragma once

#include "host/base/file_descriptor.h"
#include "host/status/status_output.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

// A line that is a click: a JSON object (after any blanks, and the comma or
// bracket of an i3bar click stream) that names a "button".
bool IsClick(std::string_view line);

class ClickReader {
public:
    explicit ClickReader(int fd) : fd_(fd) {}

    // Reads what is there without waiting (the caller's wait said it is
    // readable) and says how many clicks it held. Open() is false once the
    // input has ended or failed.
    int ReadClicks();
    bool Open() const { return open_; }
    int Fd() const { return fd_; }

private:
    int fd_;
    bool open_ = true;
    bool skipping_ = false;  // in a line too long to be a click, until its end
    std::string pending_;
};

// Where clicks may come from, and the output's going, watched through one
// epoll descriptor, which the kernel wait watches as readable: standard
// input where it is a pipe or a socket (never a terminal, which a run in the
// background must not read), and the output where it is a stream socket the
// bar may write to. Active() is false where nothing can carry clicks (or the
// descriptor cannot be made): the output is then watched on its own.
class ClickWatch {
public:
    ClickWatch(int inputFd, int outputFd, OutputKind outputKind);

    bool Active() const { return bool(watch_); }
    int Fd() const { return watch_.Get(); }

    // What was there once the wait said Fd() is ready.
    struct Seen {
        int clicks = 0;
        bool readerGone = false;  // the output's
    };
    Seen Take();

private:
    int outputFd_;
    bool watchOutput_;  // a pipe or stream socket, whose reader's going shows
    std::vector<ClickReader> sources_;
    FileDescriptor watch_;
};

}  // namespace host

// Clicks that a bar writes to a status-bar run (on its standard input, or on
// the socket that is its output): each a JSON object with a "button" member
// on a line of its own, as i3bar's protocol sends them. A click asks for a
// Refresh; anything else read there is passed over, and the input's end or
// failure only ends the reading, never the run.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace host

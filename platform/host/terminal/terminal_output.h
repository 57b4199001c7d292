// The terminal's output, which never holds the program up and never touches
// anybody else's: curses writes each update into a pipe of the program's own
// (the descriptor it writes through points at the pipe once it has set the
// terminal's modes), and what the pipe holds goes on to
// the terminal through a description of the program's own that does not
// block, as much as the terminal takes; the rest waits, in order, for the
// kernel wait to find room. A terminal whose output another process stopped,
// or whose reader stopped reading, only delays the program's drawings: its
// output is never started, stopped or dropped for it, and the stop signals
// are taken in as ever.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace host {

class TerminalOutput {
public:
    // From now on curses' descriptor, `cursesFd` (a copy of standard output,
    // the terminal, through which it has set its modes), points at the pipe:
    // the program puts the terminal's modes back itself from here on.
    explicit TerminalOutput(int cursesFd);
    ~TerminalOutput();
    TerminalOutput(const TerminalOutput&) = delete;
    TerminalOutput& operator=(const TerminalOutput&) = delete;

    // What curses has written goes on to the terminal, as much as it takes
    // now; the rest waits, in order. Called after every curses call that
    // writes.
    void Deliver();

    // Some of the program's output waits for room on the terminal: the
    // descriptor to watch for it, and what to call once there is room.
    bool Pending() const { return sent_ < pending_.size(); }
    int TerminalFd() const { return terminalFd_; }
    void Send();
    // So much waited that it was let go (the terminal took nothing for as
    // long as that took): what the terminal shows is not known, and the
    // next drawing must be whole. Cleared by the call.
    bool TakeLost();

    // Giving the terminal back: what waits is given up to `patience` to go,
    // then let go (the program's own output alone).
    void Finish(std::chrono::milliseconds patience);

private:
    void Drain();

    int pipeRead_ = -1;
    int terminalFd_ = -1;  // the terminal through a description of our own that never blocks
    std::string pending_;
    std::size_t sent_ = 0;
    bool lost_ = false;
};

}  // namespace host

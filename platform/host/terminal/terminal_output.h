// The terminal's output, which never holds the program up and never touches
// anybody else's: curses writes each update into a pipe of the program's own
// (the descriptor it writes through points at the pipe once it has set the
// terminal's modes), and what the pipe holds is moved on to the terminal
// (splice) through a description of the program's own that does not block,
// as much as the terminal takes; the rest waits in the pipe, in order, for
// the kernel wait to find room. A terminal whose output another process
// stopped, or whose reader stopped reading, only delays the program's
// drawings: its output is never started, stopped or dropped for it, and the
// stop signals are taken in as ever.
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
    // now. Called after every curses call that writes.
    void Deliver();

    // What the kernel wait watches for the output: the pipe, readable while
    // some of an update may be left in it, or the terminal, for room while
    // the terminal takes nothing; fd -1: nothing. Ready is called once it
    // is ready.
    struct Watched {
        int fd = -1;
        bool forRoom = false;
    };
    Watched Watch() const;
    void Ready();

    // So much waited that it was let go (the terminal took nothing for as
    // long as that took): what the terminal shows is not known, and the
    // next drawing must be whole. Cleared by the call.
    bool TakeLost();

    // Giving the terminal back: what waits is given up to `patience` to go,
    // then let go (the program's own output alone).
    void Finish(std::chrono::milliseconds patience);

private:
    enum class State {
        Sent,     // all of it went
        Unsure,   // some may be left in the pipe: the wait looks
        Waiting,  // some is left, and the terminal took none of it
    };
    // Moves what it can; `left` says the pipe is known to hold some.
    void Send(bool left);
    // How much the pipe holds.
    std::size_t Held() const;
    // Lets go of what the pipe holds.
    void Drop();
    // Where the terminal takes no splice: what the pipe holds, copied.
    void Copy();

    int pipeRead_ = -1;
    int terminalFd_ = -1;  // the terminal through a description of our own that never blocks
    std::size_t most_ = 0;  // the most that may wait: half the pipe
    State state_ = State::Sent;
    bool lost_ = false;
    bool copies_ = false;  // the terminal takes no splice: copied through pending_
    std::string pending_;
    std::size_t sent_ = 0;
};

}  // namespace host

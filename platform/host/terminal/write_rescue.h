// A write to the terminal that waits, ended by a stop signal. The terminal's
// writes are plain blocking writes (curses makes them itself); one waits only
// while the terminal takes no output for a reason the program cannot see
// coming: another process stopped it (tcflow), or whoever reads it (a
// terminal window, an ssh connection) has stopped reading. Then the stop
// signals, held for the kernel wait, cannot reach the process. A thread of
// its own, asleep until a stop signal is pending, starts the terminal's
// output again while a write is under way, and drops what the terminal still
// holds if that is not enough, so that the write ends and the kernel wait
// takes the stop in.
#pragma once

#include <atomic>
#include <thread>

namespace host {

class WriteRescue {
public:
    explicit WriteRescue(int terminalFd);
    ~WriteRescue();
    WriteRescue(const WriteRescue&) = delete;
    WriteRescue& operator=(const WriteRescue&) = delete;

    // A write under way for its lifetime.
    class Writing {
    public:
        explicit Writing(WriteRescue& rescue) : rescue_(rescue) { rescue_.writing_.store(true); }
        ~Writing() { rescue_.writing_.store(false); }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;

    private:
        WriteRescue& rescue_;
    };

private:
    void Watch();

    int terminalFd_;
    int stopFd_;
    int endFd_ = -1;  // readable once the thread is to end
    std::atomic<bool> writing_{false};
    std::thread thread_;
};

}  // namespace host

// A child process held still, as SIGSTOP holds one, but so that nothing
// another process does can wake it: it is held through ptrace
// (PTRACE_SEIZE, then PTRACE_INTERRUPT), whose stop a SIGCONT does not end,
// and let go by detaching. Where ptrace is not allowed (an emulator, a
// sandbox) it is stopped with SIGSTOP instead, and checked before it is let
// go: one that another process woke meanwhile fails the test, saying so.
// SIGKILL ends a held process either way.
#pragma once

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <csignal>
#include <string>

namespace support {

class HeldProcess {
public:
    // Returns once the process is held, or has ended (then Held() is false).
    explicit HeldProcess(pid_t pid) : pid_(pid)
    {
        if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0) {
            traced_ = true;
            ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
            held_ = WaitForTheStop();
            return;
        }
        kill(pid, SIGSTOP);
        siginfo_t info{};
        held_ = waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
                info.si_code == CLD_STOPPED;
        if (held_)  // the stop is taken, so that a later continue shows alone
            waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED);
    }
    ~HeldProcess() { LetGo(); }
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    bool Held() const { return held_; }

    // Lets it run on (a process that ended meanwhile is left to be reaped).
    void LetGo()
    {
        if (!held_)
            return;
        held_ = false;
        if (traced_) {
            ptrace(PTRACE_DETACH, pid_, nullptr, reinterpret_cast<void*>(static_cast<long>(pendingSignal_)));
            return;
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WCONTINUED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_ && info.si_code == CLD_CONTINUED)
            ADD_FAILURE() << "process " << pid_
                          << " was woken from outside while the test held it stopped (a SIGCONT of another process)";
        kill(pid_, SIGCONT);
    }

private:
    // The interrupt's stop, or a signal's on the way to it, which is passed
    // on when the process is let go. False if it ended instead, which is
    // left for the test to reap.
    bool WaitForTheStop()
    {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WSTOPPED | WNOWAIT | __WALL) != 0 ||
            (info.si_code != CLD_TRAPPED && info.si_code != CLD_STOPPED))
            return false;
        int status = 0;
        if (waitpid(pid_, &status, __WALL) != pid_ || !WIFSTOPPED(status))
            return false;
        if ((status >> 16) != PTRACE_EVENT_STOP)
            pendingSignal_ = WSTOPSIG(status);
        return true;
    }

    pid_t pid_;
    bool traced_ = false;
    bool held_ = false;
    int pendingSignal_ = 0;
};

}  // namespace support

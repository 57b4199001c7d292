// The terminal's own signals: a resize followed, Ctrl-Z answered as the
// shell expects, the foreground awaited before the terminal is touched.
#include "host/terminal/terminal_screen.h"

#include "host/base/stop_signals.h"
#include "host/terminal/terminal_screen_shared.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace host {

namespace terminal_screen {

// The terminal's own signals, taken through a descriptor in the kernel wait
// rather than by handlers that interrupt whatever runs.
sigset_t TerminalSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGWINCH);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

// Installed for SIGTSTP, which stays held and so never runs it: curses
// finds a handler of the program's own and leaves SIGTSTP alone, where it
// would otherwise put in and take out one of its own around every update.
void SuspendHeld(int) {}

void SetSuspendAction(void (*action)(int))
{
    struct sigaction suspend {};
    suspend.sa_handler = action;
    sigemptyset(&suspend.sa_mask);
    sigaction(SIGTSTP, &suspend, nullptr);
}

}  // namespace terminal_screen

namespace {

// Whether this process's group may use the terminal: it is the terminal's
// foreground group (or the terminal cannot say, and its own calls will).
bool InForeground()
{
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == getpgrp();
}

// Takes in a pending SIGCONT (held with the terminal's signals); whether
// there was one.
bool TakeContinue()
{
    sigset_t continued;
    sigemptyset(&continued);
    sigaddset(&continued, SIGCONT);
    const timespec now{};
    return sigtimedwait(&continued, nullptr, &now) == SIGCONT;
}

}  // namespace

void TerminalScreen::ReleaseSignals()
{
    // Those still pending are dropped first (nothing is drawn any more, and
    // a late Ctrl-Z must not stop a program that is ending); then the mask
    // and SIGTSTP's action are as they were.
    signalfd_siginfo info;
    while (signalFd_ >= 0 && read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    if (signalFd_ >= 0)
        close(signalFd_);
    signalFd_ = -1;
    terminal_screen::SetSuspendAction(SIG_DFL);
    sigset_t signals = terminal_screen::TerminalSignals();
    sigset_t release;
    sigemptyset(&release);
    for (int signal : {SIGWINCH, SIGTSTP, SIGCONT})
        if (sigismember(&signals, signal) == 1 && sigismember(&signalsBefore_, signal) == 0)
            sigaddset(&release, signal);
    sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

bool TerminalScreen::AwaitForeground()
{
    // Started in the background (`pellworth &`) or continued there (bg after
    // Ctrl-Z), the program would be stopped by the kernel inside curses, at
    // its next change to the terminal's modes; a continue (kill %1 sends one
    // after its signal) would only have it begin that change again and stop
    // again, never reaching the wait that takes the stop signal in. So it
    // stops itself here, and looks for a stop signal at each continue.
    while (!InForeground()) {
        if (StopSignalPending())
            return false;
        TakeContinue();
        kill(0, SIGTTOU);
        // Not stopped: an orphaned job, whose calls on the terminal fail
        // rather than wait, or one that ignores SIGTTOU, whose calls go
        // ahead. Either way nothing waits.
        if (!TakeContinue())
            return true;
    }
    return true;
}

void TerminalScreen::HandleSignals(bool ending)
{
    signalfd_siginfo info;
    bool resized = false, suspend = false, continued = false;
    while (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        resized |= info.ssi_signo == SIGWINCH;
        suspend |= info.ssi_signo == SIGTSTP && !ending;
        continued |= info.ssi_signo == SIGCONT;
    }
    if (givenUp_)
        return;  // closing: the terminal is the shell's now
    if (suspend)
        Suspend();
    // Stopped from outside (SIGSTOP, which no program can catch) and
    // continued in the background (bg, or the continue a kill sends after
    // its signal): the phone's screen is still up, under whatever the shell
    // writes now.
    if (continued && !suspend && !programModesWaiting_ && !InForeground())
        LeaveScreenFromBackground();
    // Continued in the background (bg), it takes the terminal only once it
    // is in the foreground again; ending, it waits for nothing.
    if ((suspend || continued) && ((ending && !InForeground()) || !AwaitForeground())) {
        givenUp_ = true;
        return;
    }
    if (!suspend && continued)
        tcsetattr(STDOUT_FILENO, TCSANOW, &programModes_);  // stopped from outside (SIGSTOP): the shell put its own modes back meanwhile
    // Whoever comes back to it sees it drawn, held by a Ctrl-S before or not.
    if (suspend || continued)
        outputHeld_ = false;
    // A terminal that was given back may have changed meanwhile: its size,
    // and what it shows.
    if (resized || suspend || continued) {
        FollowSize();
        resized_ = true;
    }
}

void TerminalScreen::LeaveScreenFromBackground()
{
    // The screen is left as at Ctrl-Z, and taken back at the first drawing
    // after fg; but not the modes: the shell put its own back when the job
    // stopped, and a job in the background that set them would be stopped
    // for it. Where the terminal stops such a job for a write too (tostop),
    // the screen stays as it is: nothing can be written before fg.
    termios modes{};
    if (tcgetattr(STDOUT_FILENO, &modes) != 0 || (modes.c_lflag & TOSTOP))
        return;
    endwin();
    output_->Deliver();
    output_->Finish(terminal_screen::kGivingBackPatience);
    programModesWaiting_ = true;
}

void TerminalScreen::Suspend()
{
    // As the shell expects of a program stopped at the terminal: the
    // terminal's own modes and screen back, then stopped by SIGTSTP itself.
    GiveBack();
    programModesWaiting_ = true;
    terminal_screen::SetSuspendAction(SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    // A shell that took the terminal back before endwin was done stops it
    // there (SIGTTOU) until fg; then it has been stopped and continued
    // already, and must not stop again. Otherwise the stop is raised while
    // still held, so that it and a Ctrl-Z typed again meanwhile are one
    // pending signal: one stop, brought back by one fg.
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGCONT) != 1)
        raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    // Continued (fg): held again, and the next Show takes the terminal back.
    sigprocmask(SIG_BLOCK, &suspend, nullptr);
    terminal_screen::SetSuspendAction(terminal_screen::SuspendHeld);
}

void TerminalScreen::FollowSize()
{
    winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(std::min<int>(size.ws_row, terminal_screen::kMostRows), std::min<int>(size.ws_col, terminal_screen::kMostColumns));
}

}  // namespace host

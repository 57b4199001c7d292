// The terminal taken over and given back, and the keys read from it.
#include "host/terminal/terminal_screen.h"

#include "host/terminal/terminal_screen_shared.h"
#include "host/text/shown_text.h"

#include <clocale>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

namespace host {

void TerminalScreen::EndScreen::operator()(Screen* screen) const
{
    delscreen(screen->screen);
    std::fclose(screen->out);
    delete screen;
}

namespace {

// Ctrl-S and Ctrl-Q, where the terminal stops and starts its output for them
// (IXON): the program takes them over (see TakeOverFlowControl).
FlowKeys FlowKeysOf(const termios& modes)
{
    FlowKeys keys;
    if ((modes.c_iflag & IXON) == 0)
        return keys;
    keys.on = true;
    keys.stop = modes.c_cc[VSTOP];
    keys.start = modes.c_cc[VSTART];
    keys.anyStarts = (modes.c_iflag & IXANY) != 0;
    return keys;
}

}  // namespace

Result<std::unique_ptr<TerminalScreen>> TerminalScreen::Open()
{
    std::unique_ptr<TerminalScreen> screen(new TerminalScreen());
    if (Result<void> taken = screen->TakeOver(); !taken)
        return taken.Error();
    return screen;
}

Result<void> TerminalScreen::TakeOver()
{
    std::setlocale(LC_ALL, "");
    unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        return Fail("standard input and output must be a terminal");
    const char* term = std::getenv("TERM");
    if (!term || !*term)
        return Fail("TERM is not set, so the kind of terminal is not known (set it, e.g. TERM=xterm)");
    // The terminal's signals come through a descriptor the kernel wait
    // watches, not through curses's handlers, which only a getch after every
    // wait would hear. Held before curses starts, so that none falls between
    // the two, and SIGTSTP given its own action before curses looks at it
    // (see SuspendHeld).
    sigset_t signals = terminal_screen::TerminalSignals();
    sigprocmask(SIG_BLOCK, &signals, &signalsBefore_);
    signalFd_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    terminal_screen::SetSuspendAction(terminal_screen::SuspendHeld);
    auto giveUp = [this] {
        if (screen_)
            endwin();
        screen_.reset();
        ReleaseSignals();
    };
    if (!AwaitForeground()) {
        giveUp();
        return Stopped();
    }
    // The size is the terminal's own, as at every resize (FollowSize): LINES
    // and COLUMNS in the environment, often left from another terminal, count
    // only where the terminal cannot tell its size. One larger than the screen
    // takes is given to curses as the environment's, cut down.
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && (size.ws_col > terminal_screen::kMostColumns || size.ws_row > terminal_screen::kMostRows)) {
        setenv("COLUMNS", std::to_string(std::min<int>(size.ws_col, terminal_screen::kMostColumns)).c_str(), 1);
        setenv("LINES", std::to_string(std::min<int>(size.ws_row, terminal_screen::kMostRows)).c_str(), 1);
        use_tioctl(FALSE);
    } else {
        use_tioctl(TRUE);
    }
    tcgetattr(STDOUT_FILENO, &shellModes_);
    // Curses writes through a descriptor of its own on the terminal, which
    // the output points at its pipe once curses has set the terminal's
    // modes through it (TerminalOutput).
    const int cursesFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    FILE* out = cursesFd >= 0 ? fdopen(cursesFd, "w") : nullptr;
    if (!out) {
        const int error = errno;  // before the giving up, whose calls set their own
        if (cursesFd >= 0)
            close(cursesFd);
        giveUp();
        return Fail(std::string("the terminal cannot be written to: ") + std::strerror(error));
    }
    // newterm, unlike initscr, reports an unusable terminal instead of exiting.
    SCREEN* screen = newterm(nullptr, out, stdin);
    if (!screen) {
        // The terminal's description is read from a file, which curses
        // passes over when it cannot be opened and then looks for elsewhere
        // (its errno is the last place's): where no descriptor is left,
        // that is the cause, not the terminal.
        const int spare = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        const int error = errno;
        if (spare >= 0)
            close(spare);
        std::fclose(out);
        giveUp();
        if (spare < 0 && (error == EMFILE || error == ENFILE))
            return Fail("the description of this terminal (TERM=" + ShownText(term) + ") cannot be read: " +
                        std::strerror(error));
        return Fail("this terminal cannot be drawn on (TERM=" + ShownText(term) + ")");
    }
    screen_.reset(new Screen{screen, out});
    set_term(screen);
    // Without cursor addressing every line lands on top of the last.
    const char* moveCursor = tigetstr("cup");
    if (!moveCursor || moveCursor == reinterpret_cast<const char*>(-1)) {
        giveUp();
        return Fail("this terminal cannot move its cursor (TERM=" + ShownText(term) +
                    "), so the phone's screen cannot be drawn on it");
    }
    decoder_ = KeyDecoder(unicode_);
    cbreak();
    noecho();
    nonl();
    TakeOverFlowControl();
    // The keys are read as bytes and decoded here (KeyDecoder), which knows
    // both forms of the cursor keys; curses' keypad mode would switch the
    // terminal's form only at its first read of a key.
    keypad(stdscr, FALSE);
    // An update is written whole, in one write: without this, curses stops
    // between lines to look for typed keys, writing what it has each time.
    // Keys are read at the next wait anyway, and an update is a few cells.
    typeahead(-1);
    // The screen never scrolls (each row is drawn where it stands), so curses
    // need not hash every line at each update looking for a scroll to use.
    idlok(stdscr, FALSE);
    tcgetattr(STDOUT_FILENO, &programModes_);
    output_ = std::make_unique<TerminalOutput>(fileno(out));
    curs_set(0);
    if (has_colors() && start_color() == OK) {
        colours_ = true;
        short background = use_default_colors() == OK ? -1 : COLOR_BLACK;
        init_pair(terminal_screen::kHighlightPair, COLOR_YELLOW, background);
    }
    // Curses takes a screen that has never been left for one not yet in use,
    // and writes out what it has after every cursor move. Left once and taken
    // back, before anything is drawn, it writes each update in one go. (Its
    // modes stay the program's: both changes went to the pipe.)
    endwin();
    refresh();
    output_->Deliver();
    return {};
}

void TerminalScreen::TakeOverFlowControl()
{
    // Where Ctrl-S stops the terminal's output, a drawing written then would
    // wait outside the kernel wait, deaf to the stop signals; and only a poll
    // before each write could tell. So the terminal no longer stops for it:
    // the program reads Ctrl-S and Ctrl-Q as it reads the keys, and holds its
    // drawings back in between (what the person sees is the same). The
    // program's own terminal modes, which curses puts back after a Ctrl-Z,
    // have it so; the shell's have the terminal's own flow control again.
    termios modes{};
    if (tcgetattr(STDOUT_FILENO, &modes) != 0)
        return;
    flow_ = FlowKeysOf(modes);
    if (!flow_.on)
        return;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (tcsetattr(STDOUT_FILENO, TCSANOW, &modes) != 0) {
        flow_ = FlowKeys{};
        return;
    }
    def_prog_mode();
}

TerminalScreen::~TerminalScreen()
{
    if (!screen_)
        return;  // never taken over: what was taken is given back already
    if (givenUp_) {
        // The terminal is the shell's, its modes and screen as the shell
        // keeps them: curses lets go of it without a word to it.
        Screen* screen = screen_.release();
        delscreen(screen->screen);
        delete screen;
        ReleaseSignals();
        return;
    }
    GiveBack();
    screen_.reset();
    ReleaseSignals();
}

void TerminalScreen::GiveBack()
{
    // Curses leaves the screen through the pipe (its own putting back of the
    // modes, through the pipe, does nothing); the shell's modes are put back
    // here, at once (not after the output drains, which might never come);
    // and what curses wrote has a little while to reach the terminal.
    endwin();
    output_->Deliver();
    tcsetattr(STDOUT_FILENO, TCSANOW, &shellModes_);
    output_->Finish(terminal_screen::kGivingBackPatience);
}

void TerminalScreen::OutputReady()
{
    output_->Ready();
    if (output_->TakeLost())
        repaintWaiting_ = true;
}

int TerminalScreen::InputFd() const { return STDIN_FILENO; }

void TerminalScreen::ReadKeys(std::vector<TerminalKey>& keys)
{
    // One read of what is there: the caller knows the input is readable, so
    // it does not wait. A key's sequence may end in the next read.
    uint8_t bytes[512];
    ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        inputEnded_ = true;  // end of input, or EIO: the terminal hung up
        return;
    }
    decoder_.Push(std::span<const uint8_t>(bytes, TakeFlowKeys(bytes, static_cast<size_t>(got))), keys);
}

size_t TerminalScreen::TakeFlowKeys(uint8_t* bytes, size_t count)
{
    if (!flow_.on)
        return count;
    // As the terminal took them: the stop and start characters are not
    // input, and with IXANY any other character starts the output too.
    size_t kept = 0;
    for (size_t i = 0; i < count; i++) {
        const uint8_t byte = bytes[i];
        if (byte == flow_.stop && byte != _POSIX_VDISABLE) {
            outputHeld_ = true;
        } else if (byte == flow_.start && byte != _POSIX_VDISABLE) {
            outputHeld_ = false;
        } else {
            if (flow_.anyStarts)
                outputHeld_ = false;
            bytes[kept++] = byte;
        }
    }
    return kept;
}

}  // namespace host

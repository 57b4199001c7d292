#include "host/terminal/terminal_screen.h"

#include "host/base/stop_signals.h"
#include "host/terminal/write_rescue.h"
#include "host/text/shown_text.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utility>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {

struct TerminalScreen::Screen {
    SCREEN* screen;
};

void TerminalScreen::EndScreen::operator()(Screen* screen) const
{
    endwin();
    delscreen(screen->screen);
    delete screen;
}

namespace {

constexpr short kHighlightPair = 1;

// Reverse video for the phone's bars; the highlighted frame in colour where the
// terminal has colours, bold where it has not.
void AttributesOf(CellStyle style, bool colours, attr_t& attributes, short& pair)
{
    pair = 0;
    switch (style) {
    case CellStyle::Inverse:
        attributes = A_REVERSE;
        return;
    case CellStyle::Dim:
        attributes = A_DIM;
        return;
    case CellStyle::Highlight:
        attributes = A_BOLD;
        if (colours)
            pair = kHighlightPair;
        else
            attributes |= A_REVERSE;
        return;
    case CellStyle::Plain:
        break;
    }
    attributes = A_NORMAL;
}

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

bool Writable(int fd)
{
    pollfd output{fd, POLLOUT, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & POLLOUT) != 0;
}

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

// The most of a terminal the screen takes, far past any real one: curses
// keeps three copies of every cell, so a terminal that says it is 65535 by
// 65535 (stty lets it) would take all the memory there is. Past it the
// terminal is left blank, the phone centred within it.
constexpr int kMostColumns = 1000;
constexpr int kMostRows = 500;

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

TerminalScreen::TerminalScreen()
{
    std::setlocale(LC_ALL, "");
    unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        throw TerminalError("standard input and output must be a terminal");
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        throw TerminalError("TERM is not set, so the kind of terminal is not known (set it, e.g. TERM=xterm)");
    }
    // The terminal's signals come through a descriptor the kernel wait
    // watches, not through curses's handlers, which only a getch after every
    // wait would hear. Held before curses starts, so that none falls between
    // the two, and SIGTSTP given its own action before curses looks at it
    // (see SuspendHeld).
    sigset_t signals = TerminalSignals();
    sigprocmask(SIG_BLOCK, &signals, &signalsBefore_);
    signalFd_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    SetSuspendAction(SuspendHeld);
    auto giveUp = [this] {
        screen_.reset();
        ReleaseSignals();
    };
    if (!AwaitForeground()) {
        giveUp();
        throw TerminalStopped();
    }
    // The size is the terminal's own, as at every resize (FollowSize): LINES
    // and COLUMNS in the environment, often left from another terminal, count
    // only where the terminal cannot tell its size. One larger than the screen
    // takes is given to curses as the environment's, cut down.
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && (size.ws_col > kMostColumns || size.ws_row > kMostRows)) {
        setenv("COLUMNS", std::to_string(std::min<int>(size.ws_col, kMostColumns)).c_str(), 1);
        setenv("LINES", std::to_string(std::min<int>(size.ws_row, kMostRows)).c_str(), 1);
        use_tioctl(FALSE);
    } else {
        use_tioctl(TRUE);
    }
    // newterm, unlike initscr, reports an unusable terminal instead of exiting.
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        giveUp();
        throw TerminalError("this terminal cannot be drawn on (TERM=" + ShownText(term) + ")");
    }
    screen_.reset(new Screen{screen});
    set_term(screen);
    // Without cursor addressing every line lands on top of the last.
    const char* moveCursor = tigetstr("cup");
    if (!moveCursor || moveCursor == reinterpret_cast<const char*>(-1)) {
        giveUp();
        throw TerminalError("this terminal cannot move its cursor (TERM=" + ShownText(term) +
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
    curs_set(0);
    if (has_colors() && start_color() == OK) {
        colours_ = true;
        short background = use_default_colors() == OK ? -1 : COLOR_BLACK;
        init_pair(kHighlightPair, COLOR_YELLOW, background);
    }
    rescue_ = std::make_unique<WriteRescue>(STDOUT_FILENO);
    // Curses takes a screen that has never been left for one not yet in use,
    // and writes out what it has after every cursor move. Left once and taken
    // back, before anything is drawn, it writes each update in one go.
    WriteRescue::Writing writing(*rescue_);
    endwin();
    refresh();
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

namespace {

// Before the terminal is given back (which writes to it), output stopped
// with Ctrl-S is started again, and what a terminal that reads nothing still
// holds is dropped, so that giving it back never waits.
void ReleaseOutput()
{
    if (Writable(STDOUT_FILENO))
        return;
    // Only turning IXON off starts output that Ctrl-S stopped (TCOON starts
    // only what TCOOFF stopped); giving the terminal back puts its modes back.
    termios modes {};
    if (tcgetattr(STDOUT_FILENO, &modes) == 0 && (modes.c_iflag & IXON) != 0) {
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
        tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
    }
    tcflow(STDOUT_FILENO, TCOON);  // what another process stopped with TCOOFF
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&output, 1, 100) != 1)
        tcflush(STDOUT_FILENO, TCOFLUSH);
}

}  // namespace

TerminalScreen::~TerminalScreen()
{
    if (givenUp_) {
        // The terminal is the shell's, its modes and screen as the shell
        // keeps them: curses lets go of it without a word to it.
        Screen* screen = screen_.release();
        delscreen(screen->screen);
        delete screen;
        ReleaseSignals();
        return;
    }
    ReleaseOutput();
    {
        WriteRescue::Writing writing(*rescue_);
        screen_.reset();
    }
    ReleaseSignals();
}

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
    SetSuspendAction(SIG_DFL);
    sigset_t signals = TerminalSignals();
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

int TerminalScreen::InputFd() const { return STDIN_FILENO; }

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
    // Continued in the background (bg), it takes the terminal only once it
    // is in the foreground again.
    if ((suspend || continued) && !AwaitForeground()) {
        givenUp_ = true;
        return;
    }
    if (!suspend && continued)
        reset_prog_mode();  // stopped from outside (SIGSTOP): the shell put its own modes back meanwhile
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

void TerminalScreen::Suspend()
{
    // As the shell expects of a program stopped at the terminal: the
    // terminal's own modes and screen back, then stopped by SIGTSTP itself.
    ReleaseOutput();
    {
        WriteRescue::Writing writing(*rescue_);
        endwin();
    }
    SetSuspendAction(SIG_DFL);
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
    SetSuspendAction(SuspendHeld);
}

void TerminalScreen::FollowSize()
{
    winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(std::min<int>(size.ws_row, kMostRows), std::min<int>(size.ws_col, kMostColumns));
}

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

TerminalSize TerminalScreen::Size() const { return TerminalSize{COLS, LINES}; }

namespace {

// Whether two rows of one width hold the same cells, compared as bytes (the
// string's own comparison goes a character at a time).
bool SameCells(const PictureRow& a, const PictureRow& b)
{
    return std::memcmp(a.text.data(), b.text.data(), a.text.size() * sizeof(char32_t)) == 0 &&
           std::memcmp(a.styles.data(), b.styles.data(), a.styles.size() * sizeof(CellStyle)) == 0;
}

// The cells [first, last) where two rows of one width differ, widened to
// whole wide characters on either row; empty (first == last) where none do.
std::pair<size_t, size_t> ChangedSpan(const PictureRow& now, const PictureRow& shown)
{
    const size_t width = now.text.size();
    size_t first = 0;
    while (first < width && now.text[first] == shown.text[first] && now.styles[first] == shown.styles[first])
        first++;
    if (first == width)
        return {width, width};
    size_t last = width;
    while (last > first && now.text[last - 1] == shown.text[last - 1] && now.styles[last - 1] == shown.styles[last - 1])
        last--;
    auto covered = [&](size_t c) {
        return now.text[c] == PictureRow::kWideCharacterTail || shown.text[c] == PictureRow::kWideCharacterTail;
    };
    if (first > 0 && covered(first))
        first--;
    if (last < width && covered(last))
        last++;
    return {first, last};
}

}  // namespace

void TerminalScreen::DrawCells(int row, const PictureRow& cells, size_t first, size_t last, bool blanksDrawn)
{
    const int columns = COLS;
    auto mark = std::lower_bound(cells.marks.begin(), cells.marks.end(), static_cast<int>(first),
                                 [](const CellMark& m, int column) { return m.column < column; });
    for (size_t c = first; c < last && static_cast<int>(c) < columns; c++) {
        // Each character goes to its own cell, so the picture's layout
        // holds even where the terminal measures a character otherwise.
        char32_t here = cells.text[c];
        wchar_t text[CCHARW_MAX + 1] = {static_cast<wchar_t>(here), 0};
        size_t length = 1;
        for (; mark != cells.marks.end() && mark->column == static_cast<int>(c); ++mark)
            if (length < CCHARW_MAX)
                text[length++] = static_cast<wchar_t>(mark->mark);
        text[length] = 0;
        if (here == PictureRow::kWideCharacterTail)
            continue;  // the wide character before it
        if (!blanksDrawn && here == U' ' && cells.styles[c] == CellStyle::Plain && length == 1)
            continue;  // a blank cell the row was cleared to
        if (!unicode_ && here >= 0x80)
            text[0] = L'?', text[1] = 0;
        attr_t attributes = A_NORMAL;
        short pair = 0;
        AttributesOf(cells.styles[c], colours_, attributes, pair);
        cchar_t cell;
        setcchar(&cell, text, attributes, pair, nullptr);
        mvadd_wch(row, static_cast<int>(c), &cell);
    }
}

void TerminalScreen::Show(const PhonePicture& picture, bool repaint, const std::vector<char>* changedRows)
{
    if (givenUp_)
        return;
    // A row the caller did not flag is as it was in the picture before, so
    // it need only be compared if that picture has not been drawn yet.
    if (!changedRows || changedRows->size() != picture.rows.size() || pendingRows_.size() != picture.rows.size()) {
        pendingRows_.assign(picture.rows.size(), 1);
    } else {
        for (size_t r = 0; r < pendingRows_.size(); r++)
            pendingRows_[r] |= (*changedRows)[r];
    }
    bool full = repaint || resized_ || picture.rows.size() != shown_.rows.size();
    for (size_t r = 0; !full && r < picture.rows.size(); r++)
        full = picture.rows[r].text.size() != shown_.rows[r].text.size();
    // Held back, not written, between Ctrl-S and Ctrl-Q, and drawn as it is
    // then once the output is started again.
    repaintWaiting_ = repaintWaiting_ || repaint;
    if (outputHeld_)
        return;
    full = full || repaintWaiting_;
    repaintWaiting_ = false;
    if (full) {
        clearok(curscr, TRUE);
        erase();
        shown_.rows.resize(picture.rows.size());
    }
    // Only the cells that changed are handed to curses: a tick rewrites a
    // few cells of the report, and the terminal hears of nothing else.
    bool changed = full || picture.cursor != shown_.cursor;
    int lines = LINES;
    for (size_t r = 0; r < picture.rows.size(); r++) {
        if (!full && !pendingRows_[r])
            continue;  // most rows have not changed, and are not even looked at
        const PictureRow& row = picture.rows[r];
        PictureRow& shown = shown_.rows[r];
        if (static_cast<int>(r) < lines) {
            if (full) {
                DrawCells(static_cast<int>(r), row, 0, row.text.size(), false);
            } else if (row.marks != shown.marks) {
                move(static_cast<int>(r), 0);
                clrtoeol();
                DrawCells(static_cast<int>(r), row, 0, row.text.size(), false);
            } else if (SameCells(row, shown)) {
                continue;  // most rows have not changed
            } else {
                auto [first, last] = ChangedSpan(row, shown);
                if (first == last)
                    continue;
                DrawCells(static_cast<int>(r), row, first, last, true);
            }
        } else if (!full && row == shown) {
            continue;
        }
        changed = true;
        // Assigned in place, into the storage the row already has.
        shown.text = row.text;
        shown.styles = row.styles;
        shown.marks = row.marks;
    }
    // Every row now is as the picture has it, or was left to be drawn whole.
    std::fill(pendingRows_.begin(), pendingRows_.end(), 0);
    if (!changed)
        return;
    const int columns = COLS;
    if (picture.cursor && picture.cursor->row < lines && picture.cursor->column < columns) {
        move(picture.cursor->row, picture.cursor->column);
        leaveok(stdscr, FALSE);
        curs_set(1);
    } else {
        // No cursor to show: curses need not move the hidden one after an
        // update, which saves it working out a move at every tick.
        leaveok(stdscr, TRUE);
        curs_set(0);
    }
    {
        WriteRescue::Writing writing(*rescue_);
        refresh();
    }
    shown_.cursor = picture.cursor;
    resized_ = false;
}

}  // namespace host

#include "host/terminal/terminal_screen.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {

struct TerminalScreen::Private {
    SCREEN* screen = nullptr;
};

namespace {

constexpr short kLitPair = 1;

// Reverse video for the phone's bars; the lit frame in colour where the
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
    case CellStyle::Lit:
        attributes = A_BOLD;
        if (colours)
            pair = kLitPair;
        else
            attributes |= A_REVERSE;
        return;
    case CellStyle::Plain:
        break;
    }
    attributes = A_NORMAL;
}

}  // namespace

TerminalScreen::TerminalScreen() : private_(new Private)
{
    std::setlocale(LC_ALL, "");
    unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        delete private_;
        throw TerminalError("standard input and output must be a terminal");
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        delete private_;
        throw TerminalError("TERM is not set, so the kind of terminal is not known (set it, e.g. TERM=xterm)");
    }
    // A resize comes through a descriptor the kernel wait watches, not
    // through curses's handler, which only a getch after every wait would
    // hear. Held before curses starts, so no resize falls between the two.
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &resize, &before);
    resizeWasHeld_ = sigismember(&before, SIGWINCH) == 1;
    resizeFd_ = signalfd(-1, &resize, SFD_NONBLOCK | SFD_CLOEXEC);
    auto giveUp = [this] {
        if (resizeFd_ >= 0)
            close(resizeFd_);
        ReleaseResize();
        delete private_;
    };
    // newterm, unlike initscr, reports an unusable terminal instead of exiting.
    private_->screen = newterm(nullptr, stdout, stdin);
    if (!private_->screen) {
        giveUp();
        throw TerminalError(std::string("this terminal cannot be drawn on (TERM=") + term + ")");
    }
    set_term(private_->screen);
    // Without cursor addressing every line lands on top of the last.
    const char* moveCursor = tigetstr("cup");
    if (!moveCursor || moveCursor == reinterpret_cast<const char*>(-1)) {
        endwin();
        delscreen(private_->screen);
        giveUp();
        throw TerminalError(std::string("this terminal cannot move its cursor (TERM=") + term +
                            "), so the phone's screen cannot be drawn on it");
    }
    typed_ = TypedBytes(unicode_);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // Esc closes the program: do not keep it waiting for a sequence.
    set_escdelay(25);
    // An update is written whole, in one write: without this, curses stops
    // between lines to look for typed keys, writing what it has each time.
    // Keys are read at the next wait anyway, and an update is a few cells.
    typeahead(-1);
    curs_set(0);
    if (has_colors() && start_color() == OK) {
        colours_ = true;
        short background = use_default_colors() == OK ? -1 : COLOR_BLACK;
        init_pair(kLitPair, COLOR_YELLOW, background);
    }
    // Curses takes a screen that has never been left for one not yet in use,
    // and writes out what it has after every cursor move. Left once and taken
    // back, before anything is drawn, it writes each update in one go.
    endwin();
    refresh();
}

TerminalScreen::~TerminalScreen()
{
    endwin();
    delscreen(private_->screen);
    delete private_;
    if (resizeFd_ >= 0)
        close(resizeFd_);
    ReleaseResize();
}

void TerminalScreen::ReleaseResize() const
{
    if (resizeWasHeld_)
        return;
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    // One still pending is dropped: nothing is drawn any more.
    sigprocmask(SIG_UNBLOCK, &resize, nullptr);
}

void TerminalScreen::TakeResize()
{
    signalfd_siginfo info;
    bool came = false;
    while (read(resizeFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        came = true;
    if (!came)
        return;
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    resized_ = true;
}

int TerminalScreen::InputFd() const { return STDIN_FILENO; }

std::vector<TerminalKey> TerminalScreen::ReadKeys()
{
    using Kind = TerminalKey::Kind;
    std::vector<TerminalKey> keys;
    std::vector<char32_t> typed;
    // Byte by byte rather than through get_wch, which stops at the first
    // byte that is no character of the locale and loses the rest.
    auto takeTyped = [&] {
        for (char32_t c : typed)
            keys.push_back(TerminalKey{Kind::Character, c});
        typed.clear();
    };
    for (int code = getch(); code != ERR; code = getch()) {
        if (code >= KEY_MIN) {
            typed_.Flush(typed);
            takeTyped();
            Kind kind;
            switch (code) {
            case KEY_F(1): kind = Kind::SoftLeft; break;
            case KEY_F(2): kind = Kind::SoftRight; break;
            case KEY_F(5): kind = Kind::Charger; break;
            case KEY_F(6): kind = Kind::LevelDown; break;
            case KEY_F(7): kind = Kind::LevelUp; break;
            case KEY_ENTER: kind = Kind::Enter; break;
            case KEY_BACKSPACE: kind = Kind::Backspace; break;
            case KEY_DC: kind = Kind::Delete; break;
            case KEY_LEFT: kind = Kind::Left; break;
            case KEY_RIGHT: kind = Kind::Right; break;
            case KEY_UP: kind = Kind::Up; break;
            case KEY_DOWN: kind = Kind::Down; break;
            case KEY_HOME: kind = Kind::Home; break;
            case KEY_END: kind = Kind::End; break;
            case KEY_PPAGE: kind = Kind::PageUp; break;
            case KEY_NPAGE: kind = Kind::PageDown; break;
            case KEY_RESIZE:
                kind = Kind::Resize;
                resized_ = true;
                break;
            default:
                continue;  // a key the phone does not have
            }
            keys.push_back(TerminalKey{kind, 0});
            continue;
        }
        if (code >= 0x80) {
            typed_.Push(static_cast<uint8_t>(code), typed);
            takeTyped();
            continue;
        }
        typed_.Flush(typed);
        takeTyped();
        switch (code) {
        case 27:  // Esc
        case 3:   // Ctrl-C, when the terminal passes it on as a key
            keys.push_back(TerminalKey{Kind::Close, 0});
            break;
        case '\r':
        case '\n':
            keys.push_back(TerminalKey{Kind::Enter, 0});
            break;
        case 8:
        case 127:
            keys.push_back(TerminalKey{Kind::Backspace, 0});
            break;
        default:
            if (code >= 0x20)
                keys.push_back(TerminalKey{Kind::Character, static_cast<char32_t>(code)});
            break;
        }
    }
    typed_.Flush(typed);
    takeTyped();
    return keys;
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
        return now.text[c] == PictureRow::kCovered || shown.text[c] == PictureRow::kCovered;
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
        if (here == PictureRow::kCovered)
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

void TerminalScreen::Show(const PhonePicture& picture, bool repaint)
{
    bool full = repaint || resized_ || picture.rows.size() != shown_.rows.size();
    for (size_t r = 0; !full && r < picture.rows.size(); r++)
        full = picture.rows[r].text.size() != shown_.rows[r].text.size();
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
    refresh();
    shown_.cursor = picture.cursor;
    resized_ = false;
    draws_++;
}

}  // namespace host

// The picture drawn on the terminal through curses.
#include "host/terminal/terminal_screen.h"

#include "host/terminal/terminal_screen_shared.h"

#include <algorithm>
#include <termios.h>
#include <unistd.h>

namespace host {

namespace {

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
            pair = terminal_screen::kHighlightPair;
        else
            attributes |= A_REVERSE;
        return;
    case CellStyle::Plain:
        break;
    }
    attributes = A_NORMAL;
}

}  // namespace

TerminalSize TerminalScreen::Size() const { return TerminalSize{COLS, LINES}; }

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

bool TerminalScreen::Show(const CellPicture& picture, bool repaint, const std::vector<CellSpan>* rows)
{
    if (givenUp_)
        return false;
    const size_t columns = picture.rows.empty() ? 0 : picture.rows[0].text.size();
    // Held back, not written, between Ctrl-S and Ctrl-Q, and drawn as it is
    // then once the output is started again.
    repaintWaiting_ = repaintWaiting_ || repaint;
    if (outputHeld_)
        return false;
    const bool full = repaintWaiting_ || resized_ || picture.rows.size() != shownRows_ || columns != shownColumns_ ||
                      !rows || rows->size() != picture.rows.size();
    repaintWaiting_ = false;
    if (full) {
        clearok(curscr, TRUE);
        erase();
    }
    // Only the cells asked for are handed to curses, and curses writes what
    // differs: a tick rewrites a few cells of the report, and neither curses
    // nor the terminal hears of anything else.
    bool drawn = full || picture.cursor != shownCursor_;
    const int lines = LINES;
    for (size_t r = 0; r < picture.rows.size() && static_cast<int>(r) < lines; r++) {
        const PictureRow& row = picture.rows[r];
        size_t first = 0, last = row.text.size();
        if (!full) {
            const CellSpan& span = (*rows)[r];
            if (span.Empty())
                continue;
            first = static_cast<size_t>(std::max(span.first, 0));
            last = std::min(last, static_cast<size_t>(std::max(span.last, 0)));
        }
        // After erase the blank cells are as the row was cleared to.
        DrawCells(static_cast<int>(r), row, first, last, !full);
        drawn = true;
    }
    shownRows_ = picture.rows.size();
    shownColumns_ = columns;
    if (!drawn)
        return true;
    if (programModesWaiting_) {
        // Taken back after a Ctrl-Z: the program's modes before its drawing.
        tcsetattr(STDOUT_FILENO, TCSANOW, &programModes_);
        programModesWaiting_ = false;
    }
    if (picture.cursor && picture.cursor->row < lines && picture.cursor->column < COLS) {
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
    output_->Deliver();
    if (output_->TakeLost())
        repaintWaiting_ = true;
    shownCursor_ = picture.cursor;
    resized_ = false;
    return true;
}

}  // namespace host

// The terminal as the phone's screen, through ncursesw: draws a picture the
// size of the terminal and reads the keys a person presses.
#pragma once

#include "host/terminal/cell_canvas.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/typed_bytes.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace host {

// A key as the terminal reports it: a function or cursor key, or a character.
struct TerminalKey {
    enum class Kind { Character, SoftLeft, SoftRight, Close, Enter, Backspace, Delete, Left, Right, Up, Down, Home,
                      End, PageUp, PageDown, Charger, LevelDown, LevelUp, Resize };
    Kind kind = Kind::Character;
    char32_t character = 0;
};

class TerminalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TerminalScreen {
public:
    // Takes over the terminal on standard input and output; throws
    // TerminalError when it cannot be used (no terminfo entry, not a terminal).
    TerminalScreen();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    int InputFd() const;
    // Readable when the terminal has changed size (SIGWINCH, held back from
    // curses's own handler and taken here): the kernel wait watches it, so
    // nothing need be read after a wait that timed out.
    int ResizeFd() const { return resizeFd_; }
    // Takes in a size change that ResizeFd announced; the next Show draws
    // everything afresh.
    void TakeResize();
    bool Unicode() const { return unicode_; }

    // Keys typed so far; never blocks.
    std::vector<TerminalKey> ReadKeys();

    // The terminal's size now (it follows resizes as they are read).
    TerminalSize Size() const;

    // Draws the picture if it differs from what is on the terminal, or
    // everything afresh when `repaint` is set. Clips to the terminal's size.
    void Show(const PhonePicture& picture, bool repaint);

    // Times the terminal was actually written to (for the cost figures).
    uint64_t Draws() const { return draws_; }

private:
    // Hands the cells [first, last) of a row to curses; blank plain cells
    // too when `blanksDrawn`, else they are left as the row was cleared.
    void DrawCells(int row, const PictureRow& cells, size_t first, size_t last, bool blanksDrawn);

    // Lets SIGWINCH through again, unless it was held before the screen.
    void ReleaseResize() const;

    struct Private;
    Private* private_;
    TypedBytes typed_{false};
    bool unicode_ = false;
    bool colours_ = false;
    PhonePicture shown_;
    bool resized_ = true;
    int resizeFd_ = -1;
    bool resizeWasHeld_ = false;
    uint64_t draws_ = 0;
};

}  // namespace host

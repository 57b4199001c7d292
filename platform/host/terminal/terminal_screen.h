// The terminal as the phone's screen, through ncursesw: draws a picture the
// size of the terminal and reads the keys a person presses.
#pragma once

#include "host/base/result.h"
#include "host/text/cell_canvas.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_output.h"

#include <csignal>
#include <termios.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace host {

// The characters that stop and start the terminal's output, where it does
// (IXON), and whether any other starts it too (IXANY).
struct FlowKeys {
    bool on = false;
    uint8_t stop = 0;
    uint8_t start = 0;
    bool anyStarts = false;
};

class TerminalScreen {
public:
    // Takes over the terminal on standard input and output, once the program
    // is in its foreground. Fails when it cannot be used (no terminfo entry,
    // not a terminal), and as stopped for a stop signal that came before
    // then: the program, started in the background, ends without having
    // drawn anything.
    static Result<std::unique_ptr<TerminalScreen>> Open();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    int InputFd() const;
    bool Unicode() const { return unicode_; }

    // Reads what the terminal has sent (call it once the input is readable:
    // it reads once) and adds the keys it completes to `keys`, in order.
    void ReadKeys(std::vector<TerminalKey>& keys);
    // Nothing came for kEscapeDelay after a sequence began: a lone Esc is
    // taken as the key, anything else begun is dropped.
    void ExpireKeys(std::vector<TerminalKey>& keys) { decoder_.Expire(keys); }
    // A sequence (or Esc) has begun: more may follow within kEscapeDelay.
    bool KeysPending() const { return decoder_.Pending(); }
    // The terminal hung up, or its input ended: nobody is there.
    bool InputEnded() const { return inputEnded_; }

    // Readable when the terminal's own signals came: a resize, Ctrl-Z
    // (SIGTSTP) or a continue. HandleSignals answers them: a resize is
    // followed, Ctrl-Z gives the terminal back to the shell and stops the
    // process, and once it is continued the screen is taken back and drawn
    // whole at the next Show. Once the program is `ending` (a stop signal
    // was taken in), a Ctrl-Z is dropped: it would leave a program that is
    // closing stopped until fg.
    int SignalFd() const { return signalFd_; }
    void HandleSignals(bool ending);

    // What the kernel wait watches for the program's output on its way to
    // the terminal (see TerminalOutput), and what to call once it is ready.
    TerminalOutput::Watched OutputWatch() const { return output_ ? output_->Watch() : TerminalOutput::Watched{}; }
    void OutputReady();

    // The terminal's size now (it follows resizes as they are read).
    TerminalSize Size() const;

    // Presents the picture: every row afresh when `repaint` is set (or the
    // terminal was resized, or given back and taken again), else only the
    // cells spanned in `rows` (one span a row; null: all) handed to curses,
    // which writes what differs from what the terminal shows.
    // Clips to the terminal's size. Between Ctrl-S and Ctrl-Q nothing is
    // drawn (the keys are still taken) and it answers false: the caller
    // keeps what it did not present, and presents it after Ctrl-Q.
    bool Show(const CellPicture& picture, bool repaint, const std::vector<CellSpan>* rows = nullptr);

private:
    TerminalScreen() = default;
    Result<void> TakeOver();

    // Hands the cells [first, last) of a row to curses; blank plain cells
    // too when `blanksDrawn`, else they are left as the row was cleared.
    void DrawCells(int row, const PictureRow& cells, size_t first, size_t last, bool blanksDrawn);

    void TakeOverFlowControl();
    // Takes the stop and start characters out of what was read, holding or
    // starting the output for them; the count of the bytes left.
    size_t TakeFlowKeys(uint8_t* bytes, size_t count);
    // Lets the terminal's signals through again, as they were before.
    void ReleaseSignals();
    void Suspend();
    // Leaves the screen, where the terminal lets it, for a program stopped
    // from outside and continued in the background.
    void LeaveScreenFromBackground();
    void FollowSize();
    // Stops the program, as the kernel stops a job in the background that
    // would change its terminal, until it is in the terminal's foreground;
    // false, with the terminal untouched, once a stop signal is pending.
    bool AwaitForeground();
    // Leaves curses' screen and puts the shell's modes back, as a program
    // gives the terminal back (at Ctrl-Z, and at the end).
    void GiveBack();

    // The curses screen, ended and deleted with it (curses stays out of
    // this header).
    struct Screen;
    struct EndScreen {
        void operator()(Screen* screen) const;
    };
    std::unique_ptr<Screen, EndScreen> screen_;
    KeyDecoder decoder_{false};
    int signalFd_ = -1;
    sigset_t signalsBefore_{};  // the mask before the screen, to put back
    std::unique_ptr<TerminalOutput> output_;
    // The terminal's modes as the shell had them, and as the program has
    // them, put back by the program itself: curses' own putting back is
    // done through the descriptor it writes to, which points at the
    // output's pipe whenever curses writes.
    termios shellModes_{};
    termios programModes_{};
    bool programModesWaiting_ = false;  // given back (Ctrl-Z): to be put back before the next drawing
    FlowKeys flow_;
    bool inputEnded_ = false;
    // Given back to the shell, and a stop signal came before it was taken
    // again: the terminal is the shell's, and the program leaves it alone.
    bool givenUp_ = false;
    bool outputHeld_ = false;      // Ctrl-S came, and Ctrl-Q not yet
    bool repaintWaiting_ = false;  // a repaint asked for while the output was held
    bool unicode_ = false;
    bool colours_ = false;
    // The size and the cursor of the picture presented last.
    size_t shownRows_ = 0;
    size_t shownColumns_ = 0;
    std::optional<PictureCursor> shownCursor_;
    bool resized_ = true;
};

}  // namespace host

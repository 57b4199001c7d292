// The whole terminal: the phone's screen in a frame, centred, with the host's
// lines under it (what powers the phone, the keys), or, in a terminal too
// small to hold all that, a notice of the size it needs. The phone keeps its
// own size whatever the terminal's.
#pragma once

#include "host/terminal/cell_canvas.h"

#include <string>
#include <vector>

namespace host {

struct TerminalText {
    std::string power;           // the power source line (UTF-8)
    bool batteryKeys = false;    // the simulated battery's keys work
    std::string notice;          // shown for a while in place of the power line, when set
    bool unicode = true;         // box-drawing characters; ASCII otherwise
    bool highlight = false;           // the frame stands out (the program was just brought to the front)
    bool operator==(const TerminalText&) const = default;
};

struct TerminalSize {
    int columns = 0;
    int rows = 0;
    bool operator==(const TerminalSize&) const = default;
};

// What a terminal needs to show a phone screen of this size whole: its frame
// and the two lines under it.
TerminalSize NeededTerminal(TerminalSize phone);

// The key help in lines of at most `width` cells, no more than `lines` of
// them, the way to quit first: in full where it fits, else shortened, else
// the keys at its end left out.
std::vector<std::u32string> KeyHelp(bool batteryKeys, bool unicode, int width, int lines);

// The terminal's picture at its size, again and again: the frame and the lines under it are laid out
// only when what they show or the sizes change, and otherwise only the
// phone's rows are copied in again, into the storage of the last picture.
class TerminalLayout {
public:
    // Valid until the next call.
    const PhonePicture& LayOut(const PhonePicture& phone, const TerminalText& text, TerminalSize terminal);

private:
    void LayOutAround(TerminalSize screen, const TerminalText& text, TerminalSize terminal);

    Canvas canvas_{0, 0, true};
    bool laidOut_ = false;
    TerminalSize screen_;
    TerminalSize terminal_;
    TerminalText text_;
    bool fits_ = false;
    int phoneTop_ = 0;
    int phoneLeft_ = 0;
};

}  // namespace host

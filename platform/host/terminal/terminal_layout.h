// The whole terminal: the phone's screen in a frame, centred, with the host's
// lines under it (what powers the phone, the keys), or, in a terminal too
// small to hold all that, a notice of the size it needs. The phone keeps its
// own size whatever the terminal's.
#pragma once

#include "host/text/cell_canvas.h"

#include <string>
#include <vector>

namespace host {

// What the terminal shows around the phone: its frame, and the lines under it.
struct TerminalLines {
    std::string power;         // the power source line (UTF-8)
    bool batteryKeys = false;  // the simulated battery's keys work
    std::string notice;        // shown for a while in place of the power line, when set
    bool unicode = true;       // box-drawing characters; ASCII otherwise
    bool highlight = false;    // the frame stands out (the program was just brought to the front)
    bool operator==(const TerminalLines&) const = default;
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

// The terminal's picture at its size, again and again, into the storage of
// the last picture: the whole is laid out only when the sizes, the keys'
// help or the characters change; otherwise the frame is drawn again when its
// highlight changes, the power line when it does, and only the phone's rows
// the device marked damaged are copied in again.
class TerminalLayout {
public:
    // `damaged`, when given, spans (one a row) the only cells of `phone`
    // that can differ from the phone picture of the last call (the device's
    // damage); null: any. Valid until the next call.
    const CellPicture& LayOut(const CellPicture& phone, const TerminalLines& text, TerminalSize terminal,
                               const std::vector<CellSpan>* damaged = nullptr);
    // Whether the last call drew the terminal's own parts (all of it laid
    // out anew, the frame, the power line): all of it is to be presented.
    bool DrewOwnParts() const { return drewOwnParts_; }
    // Whether the last call drew the power line again, and nothing else of
    // the terminal's own: that row is to be presented whole.
    bool DrewPowerLine() const { return drewPowerLine_; }
    // The cells of the last picture to present, one span a row: every one
    // when `all`, else the phone's `damaged` cells where the phone stands,
    // and the power line's row whole with `powerLine`.
    void RowsToPresent(const std::vector<CellSpan>& damaged, bool all, std::vector<CellSpan>& rows,
                       bool powerLine = false) const;

private:

    void LayOutAround(TerminalSize screen, const TerminalLines& text, TerminalSize terminal);
    void DrawFrame(bool highlight);
    void DrawPowerLine(const TerminalLines& text);

    Canvas canvas_{0, 0, true};
    bool laidOut_ = false;
    bool drewOwnParts_ = false;
    bool drewPowerLine_ = false;
    TerminalSize screen_;
    TerminalSize terminal_;
    TerminalLines text_;
    bool fits_ = false;
    int phoneTop_ = 0;
    int phoneLeft_ = 0;
    int powerRow_ = 0;
    std::u32string line_;  // the power line's characters, drawn
};

}  // namespace host

#include "host/terminal/terminal_layout.h"

#include "host/text/text_codec.h"

#include <algorithm>
#include <cstddef>

namespace host {

namespace {

constexpr int kFrame = 1;       // cells of frame on each side of the screen
constexpr int kLinesBelow = 2;  // the power line and at least one line of keys
constexpr int kMostHelpLines = 3;

struct HelpItem {
    std::u32string_view full;
    std::u32string_view brief;
    bool batteryKey;
};

// The order matters: KeyHelp drops items from the end, so the battery keys go before the soft
// keys, and its last resort is the first entry.
constexpr HelpItem kHelp[] = {
    {U"Esc quit", U"Esc quit", false},
    {U"F1/F2 soft keys", U"F1/F2 keys", false},
    {U"F5 charger", U"F5 AC", true},
    {U"F6/F7 level -/+", U"F6/F7 -/+", true},
};

TerminalSize PhoneSize(const CellPicture& phone)
{
    return TerminalSize{phone.rows.empty() ? 0 : static_cast<int>(phone.rows[0].text.size()),
                        static_cast<int>(phone.rows.size())};
}

// Items joined into lines of at most width cells; empty when they need more
// than `most` lines.
std::vector<std::u32string> JoinInLines(const std::vector<std::u32string_view>& items, std::u32string_view separator,
                                        int width, int most)
{
    std::vector<std::u32string> lines;
    for (std::u32string_view item : items) {
        int cells = CellsOf(item);
        if (cells > width)
            return {};
        // Filled greedily: at width 30, "Esc quit" (8) and "F1/F2 soft keys" (15) share a line
        // with the 3-cell separator, 26 cells; "F5 charger" would make it 39 and so starts the
        // next line.
        if (!lines.empty() && CellsOf(lines.back()) + CellsOf(separator) + cells <= width) {
            lines.back() += separator;
            lines.back() += item;
        } else {
            if (static_cast<int>(lines.size()) == most)
                return {};
            lines.emplace_back(item);
        }
    }
    return lines;
}

// The line cut to `width` cells, in place, with an ellipsis where anything
// was left out: a line that fits, as a power line does, costs nothing.
void Shorten(std::u32string& line, int width, bool unicode)
{
    if (CellsOf(line) <= width)
        return;
    std::u32string_view more = unicode ? U"\u2026" : U"...";
    const int room = std::max(0, width - CellsOf(more));
    std::size_t kept = 0;
    int cells = 0;
    for (; kept < line.size(); kept++) {
        const int next = CellsOf(std::u32string_view(&line[kept], 1));
        if (cells + next > room)
            break;
        cells += next;
    }
    line.resize(kept);
    line += more.substr(0, static_cast<std::size_t>(std::max(0, width - CellsOf(line))));
}

void WriteCentred(Canvas& canvas, int row, std::u32string_view line, CellStyle style)
{
    int cells = CellsOf(line);
    canvas.Write(row, std::max(0, (canvas.Columns() - cells) / 2), line, style, canvas.Columns());
}

void TooSmall(Canvas& canvas, TerminalSize needed, TerminalSize terminal, bool unicode)
{
    canvas.Reset(terminal.columns, terminal.rows, unicode);
    std::u32string size = Utf8ToCodePoints(std::to_string(needed.columns)) + (unicode ? U"\u00D7" : U"x") +
                          Utf8ToCodePoints(std::to_string(needed.rows));
    // One line where it fits; wrapped over the rows there are; at the least,
    // the size.
    std::vector<std::u32string> lines;
    // From the longest wording to the shortest, stopping at the first whose wrapped lines fit; if
    // none does, the bare size is left in lines and drawn from row 0.
    for (std::u32string notice : {U"make the terminal at least " + size, U"at least " + size, size}) {
        lines = WrapText(notice, terminal.columns);
        if (static_cast<int>(lines.size()) <= terminal.rows)
            break;
    }
    int top = std::max(0, (terminal.rows - static_cast<int>(lines.size())) / 2);
    for (size_t i = 0; i < lines.size(); i++)
        WriteCentred(canvas, top + static_cast<int>(i), lines[i], CellStyle::Plain);
}

}  // namespace

TerminalSize NeededTerminal(TerminalSize phone)
{
    // A phone of 40 by 20 cells needs 42 by 24: one cell of frame on each side, then two rows
    // below.
    return TerminalSize{phone.columns + 2 * kFrame, phone.rows + 2 * kFrame + kLinesBelow};
}

std::vector<std::u32string> KeyHelp(bool batteryKeys, bool unicode, int width, int lines)
{
    std::u32string_view separator = unicode ? U" \u00B7 " : U" | ";
    for (bool full : {true, false}) {
        std::vector<std::u32string_view> items;
        for (const HelpItem& item : kHelp)
            if (batteryKeys || !item.batteryKey)
                items.push_back(full ? item.full : item.brief);
        // Shortened, and then with fewer keys, until it fits; quit is first
        // and so the last to go.
        for (; !items.empty(); items.pop_back()) {
            std::vector<std::u32string> joined = JoinInLines(items, separator, width, lines);
            if (!joined.empty())
                return joined;
            if (full)
                break;
        }
    }
    std::u32string quit(kHelp[0].brief);
    Shorten(quit, width, unicode);
    return {quit};
}

const CellPicture& TerminalLayout::LayOut(const CellPicture& phone, const TerminalLines& text, TerminalSize terminal,
                                           const std::vector<CellSpan>* damaged)
{
    const TerminalSize screen = PhoneSize(phone);
    drewOwnParts_ = false;
    drewPowerLine_ = false;
    bool allRows = true;
    if (!laidOut_ || screen != screen_ || terminal != terminal_ || text.batteryKeys != text_.batteryKeys ||
        text.unicode != text_.unicode) {
        LayOutAround(screen, text, terminal);
        drewOwnParts_ = true;
        laidOut_ = true;
        screen_ = screen;
        terminal_ = terminal;
    } else {
        // Too small, the notice of the size needs none of the text's lines.
        if (fits_ && text.highlight != text_.highlight) {
            DrawFrame(text.highlight);
            drewOwnParts_ = true;
        }
        if (fits_ && (text.power != text_.power || text.notice != text_.notice)) {
            DrawPowerLine(text);
            drewPowerLine_ = true;
        }
        allRows = damaged == nullptr;
    }
    text_ = text;
    if (!fits_)
        return canvas_.Picture();
    for (int r = 0; r < screen.rows && r < static_cast<int>(phone.rows.size()); r++)
        if (allRows || (static_cast<size_t>(r) < damaged->size() && !(*damaged)[static_cast<size_t>(r)].Empty()))
            canvas_.CopyRow(phoneTop_ + r, phoneLeft_, phone.rows[static_cast<size_t>(r)]);
    canvas_.HideCursor();
    if (phone.cursor)
        canvas_.SetCursor(phoneTop_ + phone.cursor->row, phoneLeft_ + phone.cursor->column);
    return canvas_.Picture();
}

void TerminalLayout::RowsToPresent(const std::vector<CellSpan>& damaged, bool all, std::vector<CellSpan>& rows,
                                   bool powerLine) const
{
    const size_t count = static_cast<size_t>(canvas_.Rows());
    rows.assign(count, all ? CellSpan{0, canvas_.Columns()} : CellSpan{});
    if (all || !fits_)
        return;  // too small, the phone is not shown
    for (size_t r = 0; r < damaged.size(); r++) {
        const size_t row = static_cast<size_t>(phoneTop_) + r;
        if (!damaged[r].Empty() && row < count)
            rows[row] = CellSpan{phoneLeft_ + damaged[r].first, phoneLeft_ + damaged[r].last};
    }
    if (powerLine && static_cast<size_t>(powerRow_) < count)
        rows[static_cast<size_t>(powerRow_)] = CellSpan{0, canvas_.Columns()};
}

// On the frame's edge cells alone, which nothing else draws on.
void TerminalLayout::DrawFrame(bool highlight)
{
    const CellStyle frame = highlight ? CellStyle::Highlight : CellStyle::Plain;
    canvas_.Box(phoneTop_ - kFrame, phoneLeft_ - kFrame, phoneTop_ + screen_.rows + kFrame,
                phoneLeft_ + screen_.columns + kFrame, frame, BoxCorners::Round);
}

// The notice while there is one, else what powers the phone, on the row of
// its own under the frame.
void TerminalLayout::DrawPowerLine(const TerminalLines& text)
{
    const int columns = canvas_.Columns();
    canvas_.Fill(powerRow_, 0, powerRow_ + 1, columns, CellStyle::Plain);
    // Into the line kept for it: a power line drawn anew at a tick costs no
    // allocation.
    Utf8ToCodePoints(text.notice.empty() ? text.power : text.notice, line_);
    Shorten(line_, columns, text.unicode);
    WriteCentred(canvas_, powerRow_, line_, text.notice.empty() ? CellStyle::Plain : CellStyle::Highlight);
}

void TerminalLayout::LayOutAround(TerminalSize screen, const TerminalLines& text, TerminalSize terminal)
{
    const TerminalSize needed = NeededTerminal(screen);
    fits_ = terminal.columns >= needed.columns && terminal.rows >= needed.rows;
    if (!fits_) {
        TooSmall(canvas_, needed, terminal, text.unicode);
        return;
    }

    int framedRows = screen.rows + 2 * kFrame, framedColumns = screen.columns + 2 * kFrame;
    int helpRoom = std::min(kMostHelpLines, terminal.rows - framedRows - 1);
    std::vector<std::u32string> help = KeyHelp(text.batteryKeys, text.unicode, terminal.columns, helpRoom);
    int height = framedRows + 1 + static_cast<int>(help.size());
    int top = (terminal.rows - height) / 2, left = (terminal.columns - framedColumns) / 2;
    phoneTop_ = top + kFrame;
    phoneLeft_ = left + kFrame;
    powerRow_ = top + framedRows;
    screen_ = screen;

    canvas_.Reset(terminal.columns, terminal.rows, text.unicode);
    DrawFrame(text.highlight);
    DrawPowerLine(text);
    int row = powerRow_;
    for (const std::u32string& line : help)
        WriteCentred(canvas_, ++row, line, CellStyle::Dim);
}

}  // namespace host

// Laying the edit control's text out in visual lines: stepping over its
// characters by the cells they take, hard breaks, and wrapping at a width.
#include "host/controls/edit_lines.h"

#include "host/text/cell_width.h"

#include <optional>

namespace host {

using edit_lines::CellsAt;
using edit_lines::IsHighSurrogate;
using edit_lines::IsLowSurrogate;
using edit_lines::NextCharacter;
using edit_lines::NextLine;
using edit_lines::NextLineStart;

namespace {

bool PairStartsAt(std::u16string_view text, size_t i)
{
    return i + 1 < text.size() && IsHighSurrogate(text[i]) && IsLowSurrogate(text[i + 1]);
}

// The length of the hard break that starts at i, or 0 when none does.
size_t BreakLengthAt(std::u16string_view text, size_t i)
{
    if (text[i] != u'\r')
        return 0;
    if (text.substr(i, 3) == u"\r\r\n")
        return 3;
    if (text.substr(i, 2) == u"\r\n")
        return 2;
    return 0;
}

// The lines from `start` (where one starts) to the end, after `lines`.
void LayOutHardLines(std::u16string_view text, EditLayoutRule rule, size_t start, std::vector<EditLine>& lines)
{
    for (std::optional<size_t> at = start; at; at = NextLineStart(lines.back()))
        lines.push_back(NextLine(text, rule.wrapWidth, *at));
}

}  // namespace

namespace edit_lines {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

size_t NextCharacter(std::u16string_view text, size_t i) { return PairStartsAt(text, i) ? i + 2 : i + 1; }

// The cells the character at i takes on the screen; a lone surrogate shows as
// a mark of one cell.
size_t CellsAt(std::u16string_view text, size_t i)
{
    char32_t c = text[i];
    // Printable ASCII, most of any text, takes one cell: no table to look in.
    if (c >= 0x20 && c < 0x7F)
        return 1;
    if (PairStartsAt(text, i))
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
    return static_cast<size_t>(CellWidth(c));
}

// The visual line that starts at `start` (the start of a hard line, or where
// the line before it wrapped): up to the next hard break, wrapped at the
// width. It looks no further than the first character that does not fit
// (and the spaces after it), so a line costs its own length, however long
// its hard line is.
EditLine NextLine(std::u16string_view text, size_t width, size_t start)
{
    // As many characters as fit in the width, marks that combine with the
    // last of them included; at least one, however wide.
    size_t fit = start;
    for (size_t cells = 0; fit < text.size(); fit = NextCharacter(text, fit)) {
        // Printable ASCII is one unit, one cell and never a break: a run of
        // it is counted here at a few instructions a unit (a report's pieces
        // are laid out at every refresh).
        if (width != 0) {
            while (fit < text.size() && text[fit] >= 0x20 && text[fit] < 0x7F && (cells < width || fit == start)) {
                ++cells;
                ++fit;
            }
            if (fit == text.size())
                break;
            if (text[fit] >= 0x20 && text[fit] < 0x7F)
                break;  // the next does not fit
        }
        if (size_t breakLength = BreakLengthAt(text, fit))
            return EditLine{start, fit - start, breakLength, false};
        if (width == 0)
            continue;
        size_t cellsHere = CellsAt(text, fit);
        if (cells + cellsHere > width && fit > start)
            break;
        cells += cellsHere;
    }
    if (fit >= text.size())
        return EditLine{start, text.size() - start, 0, false};
    size_t cut = fit;
    if (text[fit] == u' ') {
        // The spaces that would start the next line stay on this one.
        while (cut < text.size() && text[cut] == u' ')
            ++cut;
        if (cut == text.size())
            return EditLine{start, cut - start, 0, false};
        if (size_t breakLength = BreakLengthAt(text, cut))
            return EditLine{start, cut - start, breakLength, false};
    } else {
        size_t afterSpace = fit;
        while (afterSpace > start && text[afterSpace - 1] != u' ')
            --afterSpace;
        if (afterSpace > start)
            cut = afterSpace;  // else a word wider than the view breaks at the width
    }
    return EditLine{start, cut - start, 0, true};
}

// Where the line after `line` starts, or nothing after the last line.
std::optional<size_t> NextLineStart(const EditLine& line)
{
    if (line.wrapped)
        return line.End();
    if (line.breakLength > 0)
        return line.End() + line.breakLength;
    return std::nullopt;
}

}  // namespace edit_lines

std::vector<EditLine> LayOutLines(std::u16string_view text, EditLayoutRule rule)
{
    std::vector<EditLine> lines;
    LayOutLines(text, rule, lines);
    return lines;
}

void LayOutLines(std::u16string_view text, EditLayoutRule rule, std::vector<EditLine>& lines)
{
    lines.clear();
    if (!rule.hardBreaks) {
        lines.push_back(EditLine{0, text.size(), 0, false});
        return;
    }
    LayOutHardLines(text, rule, 0, lines);
}

size_t CellCount(std::u16string_view text, size_t from, size_t to)
{
    size_t cells = 0;
    for (size_t i = from; i < to; i = NextCharacter(text, i))
        cells += CellsAt(text, i);
    return cells;
}

}  // namespace host

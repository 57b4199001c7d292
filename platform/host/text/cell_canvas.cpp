/*
 * Draws characters, text, fills, frames and copied rows into a grid of cells, clipped to its edges
 * and to the rows that drawing is limited to. Each write of cells goes through ClearSpan first,
 * which clips the span and blanks the loose half of a wide character cut by it, so that a first
 * cell and its tail stay together. Marks live apart from the text, in a list for each row sorted
 * by column. The free functions measure and wrap text by the same cell widths, and find the span
 * in which two rows differ.
 */
#include "host/text/cell_canvas.h"

#include "host/text/cell_width.h"
#include "host/text/text_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace host {

namespace {

// A cell shows a character and a few marks on it; more than a terminal cell
// holds would be lost there anyway.
constexpr size_t kMarksPerCell = 4;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c < 0xE000; }

// Printable ASCII: one cell, shown as it is with or without Unicode.
bool IsPlainAscii(char32_t c) { return c >= 0x20 && c < 0x7F; }

// After the marks already on its cell, so that they keep the order written.
void AddMark(PictureRow& row, CellMark mark)
{
    // With marks at columns 2, 2 and 5, a new one for column 2 goes in at index 2.
    // CellPicture::Text relies on this order.
    auto after = std::upper_bound(row.marks.begin(), row.marks.end(), mark.column,
                                  [](int value, const CellMark& m) { return value < m.column; });
    row.marks.insert(after, mark);
}

}  // namespace

std::string CellPicture::Text() const
{
    std::string out;
    for (const PictureRow& row : rows) {
        std::u16string units;
        auto mark = row.marks.begin();
        for (size_t c = 0; c < row.text.size(); c++) {
            if (row.text[c] != PictureRow::kWideCharacterTail)
                AppendCodePointAsUtf16(units, row.text[c]);
            // The marks are sorted by column, so one iterator keeps pace with the cells, and each
            // mark comes out right after its character.
            for (; mark != row.marks.end() && mark->column == static_cast<int>(c); ++mark)
                AppendCodePointAsUtf16(units, mark->mark);
        }
        std::string line = Utf16ToUtf8(units);
        // On a row of nothing but spaces the search gives npos, and npos + 1 wraps to 0, so the
        // whole line is erased and only its newline is left.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

Canvas::Canvas(int columns, int rows, bool unicode) { Reset(columns, rows, unicode); }

// A negative size counts as zero. Every row is blanked whatever LimitTo has set, and that limit
// stays in force, so its flags must cover the new number of rows.
void Canvas::Reset(int columns, int rows, bool unicode)
{
    columns_ = std::max(columns, 0);
    unicode_ = unicode;
    picture_.rows.resize(static_cast<size_t>(std::max(rows, 0)));
    for (PictureRow& row : picture_.rows) {
        row.text.assign(static_cast<size_t>(columns_), U' ');
        row.styles.assign(static_cast<size_t>(columns_), CellStyle::Plain);
        row.marks.clear();
    }
    picture_.cursor.reset();
}

int Canvas::Put(int row, int column, char32_t c, CellStyle style)
{
    // This also keeps 0 out of the text as a character, where it would be taken for the tail of a
    // wide one.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF)
        c = unicode_ ? U'\u25A1' : U'?';
    else if (IsSurrogate(c))
        c = unicode_ ? U'\uFFFD' : U'?';
    int cells = CellWidth(c);
    // The call goes one level deep, since '?' is below 0x80. A wide character gives two '?' and
    // still answers 2.
    if (!unicode_ && c >= 0x80) {
        // Without the characters, each cell the text takes shows a '?', so
        // what follows stays where it belongs.
        for (int i = 0; i < cells; i++)
            Put(row, column + i, U'?', style);
        return cells;
    }
    // The width is returned even when nothing is drawn, so a caller adding up columns gets the
    // same positions for a clipped or limited row. A mark given here alone is not drawn; Write
    // places marks.
    if (cells == 0 || !Draws(row) || column < 0 || column >= columns_)
        return cells;
    PictureRow& line = picture_.rows[static_cast<size_t>(row)];
    if (cells == 2 && column + 1 >= columns_) {
        c = U' ';
        cells = 1;
    }
    // This must come before the new character is stored: it looks at the old cells to find wide
    // characters that the write cuts.
    ClearSpan(row, column, column + cells);
    line.text[static_cast<size_t>(column)] = c;
    line.styles[static_cast<size_t>(column)] = style;
    if (cells == 2) {
        line.text[static_cast<size_t>(column) + 1] = PictureRow::kWideCharacterTail;
        line.styles[static_cast<size_t>(column) + 1] = style;
    }
    return cells;
}

// Characters left of column 0 are counted but not drawn, so the rest of the text lands where it
// belongs. A mark that comes before any character of this call has no cell to stand on and is
// dropped.
int Canvas::Write(int row, int column, std::u32string_view text, CellStyle style, int width)
{
    int limit = width < 0 ? std::numeric_limits<int>::max() : width;
    int used = 0;
    int last = -1;  // the column of the last character written, for its marks
    for (size_t i = 0; i < text.size(); i++) {
        const char32_t c = text[i];
        if (IsPlainAscii(c)) {
            // A run of printable ASCII, a cell each with no marks, is written
            // whole: a view's rows are mostly that.
            size_t end = i + 1;
            while (end < text.size() && IsPlainAscii(text[end]))
                end++;
            // With a width given, the run may reach past the picture's edge; WriteRun clips it,
            // and the cells outside still count as used.
            int room = width < 0 ? columns_ - (column + used) : limit - used;
            int run = std::min(static_cast<int>(end - i), std::max(room, 0));
            if (run > 0) {
                WriteRun(row, column + used, text.substr(i, static_cast<size_t>(run)), style);
                last = column + used + run - 1;
                used += run;
            }
            // Stops only when a character was left over. A run that fills the width exactly goes
            // on, so that marks after its last character are still placed.
            if (run < static_cast<int>(end - i))
                break;
            i = end - 1;
            continue;
        }
        int cells = IsSurrogate(c) || c > 0x10FFFF ? 1 : CellWidth(c);
        if (cells == 0) {
            // The last column may lie outside the picture, when the text began left of it or a
            // given width runs past the edge.
            if (unicode_ && last >= 0 && Draws(row) && last < columns_) {
                PictureRow& here = picture_.rows[static_cast<size_t>(row)];
                auto marks = std::count_if(here.marks.begin(), here.marks.end(),
                                           [&](const CellMark& mark) { return mark.column == last; });
                if (static_cast<size_t>(marks) < kMarksPerCell)
                    AddMark(here, CellMark{last, c});
            }
            continue;
        }
        if (used + cells > limit || (width < 0 && column + used >= columns_))
            break;
        last = column + used;
        used += Put(row, last, c, style);
    }
    return used;
}

void Canvas::WriteRun(int row, int column, std::u32string_view run, CellStyle style)
{
    const int right = column + static_cast<int>(run.size());
    auto [from, to] = ClearSpan(row, column, right);
    if (from >= to)
        return;
    PictureRow& cells = picture_.rows[static_cast<size_t>(row)];
    // The offset skips what was clipped on the left: a run of 5 from column -3 has from 0 and to
    // 2, and its characters 3 and 4 are copied.
    std::copy(run.begin() + (from - column), run.begin() + (to - column), cells.text.begin() + from);
    std::fill(cells.styles.begin() + from, cells.styles.begin() + to, style);
}

// Cells inside the span keep their old text, so the caller must write all of the returned range.
// With a wide character in columns 1 and 2, clearing [2, 4) blanks column 1 and drops its marks
// too, while clearing [0, 2) blanks column 2.
std::pair<int, int> Canvas::ClearSpan(int row, int left, int right)
{
    left = std::max(left, 0);
    right = std::min(right, columns_);
    if (!Draws(row) || left >= right)
        return {0, 0};
    PictureRow& cells = picture_.rows[static_cast<size_t>(row)];
    // A wide character across either edge loses both its cells, and the
    // span's marks go, those on a cut character's first half too.
    const bool secondHalf = cells.text[static_cast<size_t>(left)] == PictureRow::kWideCharacterTail && left > 0;
    if (secondHalf)
        cells.text[static_cast<size_t>(left) - 1] = U' ';
    if (right < columns_ && cells.text[static_cast<size_t>(right)] == PictureRow::kWideCharacterTail)
        cells.text[static_cast<size_t>(right)] = U' ';
    const int firstMarked = secondHalf ? left - 1 : left;
    if (!cells.marks.empty())
        std::erase_if(cells.marks, [&](const CellMark& mark) { return mark.column >= firstMarked && mark.column < right; });
    return {left, right};
}

void Canvas::Fill(int top, int left, int bottom, int right, CellStyle style)
{
    // Cell by cell through Put would cost the terminal most of its tick: a
    // span is cleared at its edges once and then filled whole.
    for (int row = top; row < bottom; row++) {
        // An empty span skips just this row, as later ones may be inside the picture and drawn.
        auto [from, to] = ClearSpan(row, left, right);
        if (from >= to)
            continue;
        PictureRow& cells = picture_.rows[static_cast<size_t>(row)];
        std::fill(cells.text.begin() + from, cells.text.begin() + to, U' ');
        std::fill(cells.styles.begin() + from, cells.styles.begin() + to, style);
    }
}

// The source's styles must be as many as its text cells, and its marks must stand on cells it has,
// because both are indexed without a check.
void Canvas::CopyRow(int row, int column, const PictureRow& source)
{
    const int width = static_cast<int>(source.text.size());
    auto [from, to] = ClearSpan(row, column, column + width);
    if (from >= to)
        return;
    PictureRow& cells = picture_.rows[static_cast<size_t>(row)];
    const size_t first = static_cast<size_t>(from - column), count = static_cast<size_t>(to - from);
    std::copy_n(source.styles.begin() + static_cast<std::ptrdiff_t>(first), count, cells.styles.begin() + from);
    if (!unicode_) {
        for (size_t c = 0; c < count; c++) {
            char32_t here = source.text[first + c];
            // Without the characters, each cell of one shows a '?', as Put draws it.
            const bool shownAsMark = here >= 0x80 || here == PictureRow::kWideCharacterTail;
            cells.text[static_cast<size_t>(from) + c] = shownAsMark ? U'?' : here;
        }
        return;
    }
    std::copy_n(source.text.begin() + static_cast<std::ptrdiff_t>(first), count, cells.text.begin() + from);
    // A wide character cut by either edge shows as a space, as Put draws one
    // that does not fit.
    if (cells.text[static_cast<size_t>(from)] == PictureRow::kWideCharacterTail)
        cells.text[static_cast<size_t>(from)] = U' ';
    // The first source cell beyond the copied part is a tail, so the last cell copied is a first
    // half without its second.
    if (to - column < width && source.text[static_cast<size_t>(to - column)] == PictureRow::kWideCharacterTail)
        cells.text[static_cast<size_t>(to) - 1] = U' ';
    for (const CellMark& mark : source.marks) {
        int at = mark.column + column;
        // The comparison leaves out the marks of a wide character that was just replaced by a
        // space.
        if (at >= from && at < to && cells.text[static_cast<size_t>(at)] == source.text[static_cast<size_t>(mark.column)])
            AddMark(cells, CellMark{at, mark.mark});
    }
}

void Canvas::Box(int top, int left, int bottom, int right, CellStyle style, BoxCorners corners)
{
    if (bottom - top < 2 || right - left < 2)
        return;
    bool round = corners == BoxCorners::Round;
    char32_t horizontal = unicode_ ? U'\u2500' : U'-', vertical = unicode_ ? U'\u2502' : U'|';
    // The sides leave out the corner cells, which are put last. A frame of 2 by 2 is corners
    // alone, and the inside is not touched.
    for (int c = left + 1; c < right - 1; c++) {
        Put(top, c, horizontal, style);
        Put(bottom - 1, c, horizontal, style);
    }
    for (int r = top + 1; r < bottom - 1; r++) {
        Put(r, left, vertical, style);
        Put(r, right - 1, vertical, style);
    }
    Put(top, left, !unicode_ ? U'+' : round ? U'\u256D' : U'\u250C', style);
    Put(top, right - 1, !unicode_ ? U'+' : round ? U'\u256E' : U'\u2510', style);
    Put(bottom - 1, left, !unicode_ ? U'+' : round ? U'\u2570' : U'\u2514', style);
    Put(bottom - 1, right - 1, !unicode_ ? U'+' : round ? U'\u256F' : U'\u2518', style);
}

// A position outside the picture leaves the cursor as it was; it does not hide it.
void Canvas::SetCursor(int row, int column)
{
    if (row >= 0 && row < Rows() && column >= 0 && column < columns_)
        picture_.cursor = PictureCursor{row, column};
}

int CellsOf(std::u32string_view text)
{
    int cells = 0;
    // Surrogates and values above 0x10FFFF count as one cell, as in Write, so that measured and
    // drawn widths agree.
    for (char32_t c : text)
        cells += IsSurrogate(c) || c > 0x10FFFF ? 1 : CellWidth(c);
    return cells;
}

// At width 5, "ab abcdefg" becomes "ab", "abcde" and "fg": the long word first moves to an empty
// line and is cut there. Empty text gives one empty line.
std::vector<std::u32string> WrapText(std::u32string_view text, int width)
{
    width = std::max(width, 1);
    std::vector<std::u32string> lines(1);
    std::u32string word;
    auto flushWord = [&] {
        while (!word.empty()) {
            // Taken again on each round, because emplace_back may move the lines and leave an
            // older reference dangling.
            std::u32string& line = lines.back();
            int needed = CellsOf(word) + (line.empty() ? 0 : 1);
            if (CellsOf(line) + needed <= width) {
                if (!line.empty())
                    line.push_back(U' ');
                line += word;
                word.clear();
            } else if (line.empty()) {
                // A word wider than a line: as much as fits, the rest below.
                size_t cut = 0;
                for (int cells = 0; cut < word.size(); cut++) {
                    int here = CellsOf(std::u32string_view(&word[cut], 1));
                    // At least one character is taken even if it is wider than the line, or the
                    // loop would never end. Marks take no cells, so they stay with the character
                    // that fills the line.
                    if (cells + here > width && cut > 0)
                        break;
                    cells += here;
                }
                line = word.substr(0, cut);
                word.erase(0, cut);
                lines.emplace_back();
            } else {
                lines.emplace_back();
            }
        }
    };
    for (char32_t c : text) {
        if (c == U'\r')
            continue;
        if (c == U' ' || c == U'\n') {
            flushWord();
            if (c == U'\n')
                lines.emplace_back();
        } else {
            word.push_back(c);
        }
    }
    flushWord();
    // Drops the one empty line left after a final LF or a cut: "a\n" gives one line, "a\n\n" gives
    // two.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

CellSpan ChangedCells(const PictureRow& before, const PictureRow& after)
{
    // Most rows painted again come out as they were: compared whole first,
    // by memory, before any cell is looked at.
    static_assert(sizeof(CellStyle) == 1);
    // The styles are compared as bytes, one a cell, which the assertion above secures. An empty
    // vector may have a null data pointer, which memcmp must not be given.
    if (before.text.size() == after.text.size() && before.styles.size() == after.styles.size() &&
        before.marks == after.marks &&
        std::memcmp(before.text.data(), after.text.data(), after.text.size() * sizeof(char32_t)) == 0 &&
        (after.styles.empty() || std::memcmp(before.styles.data(), after.styles.data(), after.styles.size()) == 0))
        return CellSpan{};
    const size_t width = std::max(before.text.size(), after.text.size());
    const size_t common = std::min(before.text.size(), after.text.size());
    auto differs = [&](size_t c) {
        // Cells that only the longer row has count as changed, and the test for them comes first
        // so that neither row is read past its end.
        return c >= common || before.text[c] != after.text[c] || before.styles[c] != after.styles[c];
    };
    CellSpan span;
    size_t first = 0;
    while (first < width && !differs(first))
        ++first;
    if (first < width) {
        size_t last = width;
        while (last > first && !differs(last - 1))
            --last;
        // A wide character is drawn from its first cell and takes the next.
        auto tail = [&](size_t c) {
            return (c < before.text.size() && before.text[c] == PictureRow::kWideCharacterTail) ||
                   (c < after.text.size() && after.text[c] == PictureRow::kWideCharacterTail);
        };
        // If only a tail changed, the span steps back to the character's first cell; if it ends
        // between the two halves, it grows by one. Tails in either row count, since the old
        // character has to be replaced whole.
        if (first > 0 && tail(first))
            --first;
        if (last < width && tail(last))
            ++last;
        span.Take(static_cast<int>(first), static_cast<int>(last));
    }
    // Once the lists differ at all, the marked cells of both rows are taken in, unchanged ones
    // too: the span may be wider than needed but misses no added or removed mark.
    if (before.marks != after.marks) {
        for (const CellMark& mark : before.marks)
            span.Take(mark.column, mark.column + 1);
        for (const CellMark& mark : after.marks)
            span.Take(mark.column, mark.column + 1);
    }
    return span;
}

}  // namespace host

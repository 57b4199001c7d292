// A picture in character cells and the canvas that draws it: characters
// take the cells host/text/cell_width.h gives (a wide one two, a combining
// mark none, in the cell before it), and whatever falls outside is left out.
// Both the phone's screen and the terminal around it are drawn on one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

enum class CellStyle : unsigned char { Plain, Inverse, Dim, Highlight };

// A combining mark drawn in the cell of the character before it.
struct CellMark {
    int column = 0;
    char32_t mark = 0;
    bool operator==(const CellMark&) const = default;
};

struct PictureRow {
    // One character a cell; kWideCharacterTail in the cell that a wide character
    // before it also takes.
    static constexpr char32_t kWideCharacterTail = 0;

    std::u32string text;
    std::vector<CellStyle> styles;  // one a cell of text
    std::vector<CellMark> marks;    // in column order

    bool operator==(const PictureRow&) const = default;
};

// The cells [first, last) of a row: where it may differ from the row a
// front-end presented last. Empty: none.
struct CellSpan {
    int first = 0;
    int last = 0;
    bool Empty() const { return first >= last; }
    // Grown to take in [from, to) too.
    void Take(int from, int to)
    {
        if (from >= to)
            return;
        if (Empty()) {
            first = from, last = to;
            return;
        }
        first = from < first ? from : first;
        last = to > last ? to : last;
    }
    bool operator==(const CellSpan&) const = default;
};

// The cells in which `after` differs from `before`, a wide character's two
// cells and every cell that a changed mark stands on taken in whole.
CellSpan ChangedCells(const PictureRow& before, const PictureRow& after);

struct PictureCursor {
    int row = 0;
    int column = 0;
    bool operator==(const PictureCursor&) const = default;
};

// A picture in cells: the phone's screen, or the whole terminal around it.
struct CellPicture {
    std::vector<PictureRow> rows;
    std::optional<PictureCursor> cursor;
    bool operator==(const CellPicture&) const = default;

    // The rows as plain text, one a line, without the spaces they end in
    // (for tests and captures).
    std::string Text() const;
};

enum class BoxCorners { Square, Round };

// Draws into a picture of a fixed size.
class Canvas {
public:
    Canvas(int columns, int rows, bool unicode);

    // Blank again at this size, keeping the storage of the rows it has (a
    // screen redrawn at every tick allocates nothing).
    void Reset(int columns, int rows, bool unicode);

    int Columns() const { return columns_; }
    int Rows() const { return static_cast<int>(picture_.rows.size()); }
    bool Unicode() const { return unicode_; }

    // One character into one cell (two when wide; a wide one that does not
    // fit shows as a space). A character that the cell would not show (a
    // control character, half a surrogate pair) shows as a mark, as a font
    // without the glyph would. Returns the cells taken.
    int Put(int row, int column, char32_t c, CellStyle style);
    // Text from a cell on, combining marks in the cell before them; stops at
    // `width` cells (or the picture's edge). Returns the cells taken.
    int Write(int row, int column, std::u32string_view text, CellStyle style, int width = -1);
    void Fill(int top, int left, int bottom, int right, CellStyle style);
    // Another picture's row, cell for cell (its wide characters and marks
    // as they are), from a cell on; what falls outside is left out.
    void CopyRow(int row, int column, const PictureRow& source);
    // A frame on the edge cells of [top, bottom) x [left, right): box-drawing
    // lines, or - | + without Unicode.
    void Box(int top, int left, int bottom, int right, CellStyle style, BoxCorners corners);
    void SetCursor(int row, int column);
    void HideCursor() { picture_.cursor.reset(); }

    // While set, drawing touches only the rows flagged in `rows` (one flag a
    // row); the rest keep what they show, so that a picture can be drawn
    // again in the rows that changed alone. Null: every row. The calls
    // answer as they would unlimited.
    void LimitTo(const std::vector<char>* rows) { limit_ = rows; }
    // Whether drawing now reaches the row.
    bool Draws(int row) const
    {
        return row >= 0 && row < Rows() && (!limit_ || (*limit_)[static_cast<size_t>(row)] != 0);
    }

    const CellPicture& Picture() const { return picture_; }

private:
    // Makes [left, right) of a row ready to be written whole: a wide
    // character across either edge loses both its cells, and the marks on
    // the span go. Returns the span clipped to the picture (empty if none).
    std::pair<int, int> ClearSpan(int row, int left, int right);
    // Characters of one cell each and no marks, from a cell on.
    void WriteRun(int row, int column, std::u32string_view run, CellStyle style);

    int columns_ = 0;
    bool unicode_ = true;
    CellPicture picture_;
    const std::vector<char>* limit_ = nullptr;
};

// Text's display cells, marks included (for centring and fitting).
int CellsOf(std::u32string_view text);
// Text split into lines of at most `width` cells, after spaces where it can
// be (a longer word is cut); LF, or CR LF, ends a line too. For text that is
// only shown (a message box's, the terminal's notices), so spaces between
// words collapse. The edit control wraps by its own rule (LayOutLines in
// host/controls/edit_model.h), as the device's control does: every unit stays
// where the program can select it, spaces at a line's end and a lone CR or
// LF included, so the two cannot be one.
std::vector<std::u32string> WrapText(std::u32string_view text, int width);

}  // namespace host

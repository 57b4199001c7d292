#include "host/controls/edit_control.h"

#include "host/text/text_codec.h"

#include <algorithm>

namespace host {

namespace {

bool Reaches(const Canvas& cells, long top, long bottom)
{
    for (long row = std::max(top, 0L); row < bottom && row < cells.Rows(); row++)
        if (cells.Draws(static_cast<int>(row)))
            return true;
    return false;
}

}  // namespace

void PaintEditControl(Canvas& cells, const EditModel& model, const RECT& rect, bool focused, EditPaintStore& store)
{
    const int top = static_cast<int>(rect.top), left = static_cast<int>(rect.left);
    if (focused)
        if (std::optional<EditCaretCell> caret = model.CaretCell())
            cells.SetCursor(top + caret->row, left + caret->column);
    if (!Reaches(cells, rect.top, std::max(rect.bottom, rect.top + model.Rows())))
        return;
    cells.Fill(top, left, static_cast<int>(rect.bottom), static_cast<int>(rect.right), CellStyle::Plain);
    // The model has laid the rows out by the cells their characters take, so
    // each fits its text width (a wide character alone on a narrower row
    // is cut at its edge, as a glyph wider than the view would be).
    model.VisibleRows(store.rows);
    const int textWidth = model.TextWidth();
    for (size_t r = 0; r < store.rows.size(); r++) {
        const int row = top + static_cast<int>(r);
        if (!cells.Draws(row))
            continue;
        Utf16ToCodePoints(store.rows[r].text, store.text);
        cells.Write(row, left, store.text, CellStyle::Plain, textWidth);
    }
    const EditScrollBar bar = model.ScrollBar();
    if (bar.present) {
        const int column = left + model.Width() - 1;
        for (int r = 0; r < model.Rows(); r++) {
            if (!cells.Draws(top + r))
                continue;
            const bool thumb = bar.needed && r >= bar.position && r < bar.position + bar.size;
            const char32_t c = cells.Unicode() ? (thumb ? U'\u2588' : U'\u2591') : (thumb ? U'#' : U'|');
            cells.Put(top + r, column, bar.needed ? c : U' ', CellStyle::Dim);
        }
    }
}

}  // namespace host

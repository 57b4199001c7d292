// What the screen draws of the edit control: the visible rows, the caret's
// cell and the scroll bar.
#include "host/controls/edit_model.h"

#include <algorithm>
#include <optional>

namespace host {

std::vector<EditRow> EditModel::VisibleRows() const
{
    std::vector<EditRow> rows;
    VisibleRows(rows);
    return rows;
}

void EditModel::VisibleRows(std::vector<EditRow>& rows) const
{
    LayOut();
    rows.clear();
    std::u16string_view text = text_;
    size_t end = std::min(lines_.size(), firstLine_ + static_cast<size_t>(height_));
    for (size_t i = firstLine_; i < end; ++i)
        rows.push_back(EditRow{lines_[i].start, text.substr(lines_[i].start, lines_[i].length)});
}

std::optional<EditCaretCell> EditModel::CaretCell() const
{
    LayOut();
    if (!focused_ || height_ == 0 || TextWidth() == 0)
        return std::nullopt;
    size_t line = CaretLine();
    if (line < firstLine_ || line >= firstLine_ + static_cast<size_t>(height_))
        return std::nullopt;
    const EditLine& here = lines_[line];
    size_t column = CellCount(text_, here.start, std::min(caret_, here.End()));
    // A caret after a full line is drawn in its last cell: the view has no
    // column beyond it.
    column = std::min(column, static_cast<size_t>(TextWidth() - 1));
    return EditCaretCell{static_cast<int>(column), static_cast<int>(line - firstLine_)};
}

EditScrollBar EditModel::ScrollBar() const
{
    LayOut();
    EditScrollBar bar;
    bar.present = (style_ & WS_VSCROLL) != 0;
    size_t rows = static_cast<size_t>(height_);
    size_t lines = lines_.size();
    bar.needed = rows > 0 && lines > rows;
    if (!bar.needed) {
        bar.size = height_;
        return bar;
    }
    size_t size = std::max<size_t>(1, rows * rows / lines);
    size_t span = lines - rows;
    size_t position = (firstLine_ * (rows - size) * 2 + span) / (2 * span);
    bar.size = static_cast<int>(size);
    bar.position = static_cast<int>(std::min(position, rows - size));
    return bar;
}

}  // namespace host

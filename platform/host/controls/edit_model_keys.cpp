// The keys a person types into the edit control: characters (with backspace
// and Enter), the caret keys, paging and Delete.
#include "host/controls/edit_model.h"

#include "host/controls/edit_visible_change_guard.h"

#include <algorithm>

namespace host {

// Applies one typed character as at most one Edit: the selection from start to end is replaced,
// and with no selection start equals end, so the same call inserts at the caret. A read-only
// control returns before the layout or the guard.
void EditModel::TypeChar(char16_t character)
{
    if (readOnly_)
        return;
    LayOut();
    // Taken after LayOut, so the change counted is measured from the laid-out state; its
    // destructor adds at most one change per key.
    VisibleChangeGuard note(*this);
    size_t start = SelectionStart(), end = SelectionEnd();
    bool changed = false;
    if (character == u'\b') {
        if (start != end)
            changed = Edit(start, end, {}, EditKind::Other);
        else if (caret_ > 0)
            changed = Edit(PositionBefore(caret_), caret_, {}, EditKind::Backspace);
    } else if (character == u'\r') {
        // A break is stored as the two units \r\n. In a single-line control Enter does nothing,
        // and `changed` stays false.
        if (Multiline())
            changed = Edit(start, end, u"\r\n", EditKind::Typing);
    } else if (character >= 0x20) {
        // Other control characters, such as tab (0x09), fall below 0x20 and are dropped.
        changed = Edit(start, end, std::u16string_view(&character, 1), EditKind::Typing);
    }
    if (changed)
        ShowCaretLine();
}

// Moves the caret by whole rows, keeping its column in cells. The caller must have run LayOut, and
// lines_ must not be empty, or `last` would be -1 and the clamp's bounds would cross.
void EditModel::MoveVertically(std::intptr_t lines)
{
    size_t from = CaretLine();
    const EditLine& here = lines_[from];
    size_t column = CellCount(text_, here.start, std::min(caret_, here.End()));
    auto last = static_cast<std::intptr_t>(lines_.size()) - 1;
    // Signed arithmetic, so 10 rows up from row 2 gives -8 and clamps to 0 instead of wrapping
    // round.
    auto target = static_cast<size_t>(std::clamp(static_cast<std::intptr_t>(from) + lines, std::intptr_t{0}, last));
    // Already on the first or last row: the caret stays and the view does not scroll, but the
    // selection collapses.
    if (target == from) {
        anchor_ = caret_;
        return;
    }
    if (lines != 1 && lines != -1) {
        // A page moves the view as far as the caret, where it can.
        auto rows = static_cast<std::intptr_t>(std::max(height_, 1));
        auto lastFirst = std::max<std::intptr_t>(0, last + 1 - rows);
        auto first = static_cast<std::intptr_t>(firstLine_) + static_cast<std::intptr_t>(target) -
                     static_cast<std::intptr_t>(from);
        // With 100 lines, 10 rows and firstLine_ 88, paging down from row 95 stops at 99; 88 + 4 =
        // 92 is then held to 90, the last full view.
        firstLine_ = static_cast<size_t>(std::clamp<std::intptr_t>(first, 0, lastFirst));
    }
    bool afterWrap = false;
    size_t position = PositionInLine(target, column, afterWrap);
    PlaceCaret(position, afterWrap);
}

void EditModel::PressKey(UINT virtualKey)
{
    LayOut();
    VisibleChangeGuard note(*this);
    // The guard compares only in its destructor, too late to decide on scrolling, so this second
    // snapshot is needed.
    const VisibleState before = Visible();
    size_t start = SelectionStart(), end = SelectionEnd();
    bool selection = start != end;
    switch (virtualKey) {
    case VK_LEFT:
        if (selection)
            PlaceCaret(start);
        else if (caret_ > 0)
            PlaceCaret(PositionBefore(caret_));
        break;
    case VK_RIGHT:
        if (selection)
            PlaceCaret(end);
        else if (caret_ < text_.size())
            PlaceCaret(PositionAfter(caret_));
        break;
    case VK_UP:
        MoveVertically(-1);
        break;
    case VK_DOWN:
        MoveVertically(1);
        break;
    case VK_PRIOR:
        MoveVertically(-static_cast<std::intptr_t>(std::max(height_, 1)));
        break;
    case VK_NEXT:
        MoveVertically(static_cast<std::intptr_t>(std::max(height_, 1)));
        break;
    case VK_HOME:
        PlaceCaret(lines_[CaretLine()].start);
        break;
    case VK_END: {
        const EditLine& line = lines_[CaretLine()];
        // At a soft wrap one position ends this row and starts the next; the flag keeps the caret
        // on this row.
        PlaceCaret(line.End(), line.wrapped);
        break;
    }
    case VK_DELETE:
        if (readOnly_)
            break;
        if (selection)
            Edit(start, end, {}, EditKind::Other);
        else if (caret_ < text_.size())
            Edit(caret_, PositionAfter(caret_), {}, EditKind::Delete);
        break;
    default:
        return;
    }
    if (Visible() != before)
        ShowCaretLine();
}

}  // namespace host

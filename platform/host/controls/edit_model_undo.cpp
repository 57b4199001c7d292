// The edit control's one level of undo (EM_UNDO): typing, backspaces and
// deletes in a run are one step, and undoing an undo redoes it.
#include "host/controls/edit_model.h"

#include "host/controls/edit_visible_change_guard.h"

#include <algorithm>
#include <utility>

namespace host {

void EditModel::RecordUndo(size_t from, std::u16string removed, size_t insertedLength, EditKind kind)
{
    if (undo_ && undo_->kind == kind) {
        UndoStep& step = *undo_;
        if (kind == EditKind::Typing && removed.empty() && step.position + step.insertedLength == from) {
            step.insertedLength += insertedLength;
            return;
        }
        if (kind == EditKind::Backspace && step.insertedLength == 0 && step.position == from + removed.size()) {
            step.removed.insert(0, removed);
            step.position = from;
            return;
        }
        if (kind == EditKind::Delete && step.insertedLength == 0 && step.position == from) {
            step.removed += removed;
            return;
        }
    }
    undo_ = UndoStep{from, std::move(removed), insertedLength, kind};
}

bool EditModel::Undo()
{
    if (!undo_)
        return false;
    LayOut();
    VisibleChangeGuard note(*this);
    UndoStep step = std::move(*undo_);
    size_t from = std::min(step.position, text_.size());
    size_t to = std::min(from + step.insertedLength, text_.size());
    std::u16string current = text_.substr(from, to - from);
    text_.replace(from, to - from, step.removed);
    ++textRevision_;
    modified_ = true;
    // Undoing again puts the undone edit back.
    undo_ = UndoStep{from, std::move(current), step.removed.size(), EditKind::Other};
    Relayout();
    // What came back is selected.
    anchor_ = from;
    caret_ = from + step.removed.size();
    caretAfterWrap_ = false;
    ScrollAfterProgramMove();
    return true;
}

}  // namespace host

#include "host/controls/phone_painter.h"

#include "host/controls/soft_key_bar.h"
#include "host/controls/system_classes.h"
#include "host/windows/window_manager.h"

#include <algorithm>

namespace host {

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void PhonePainter::Damage(long top, long bottom)
{
    top = std::max(top, 0L);
    bottom = std::min(bottom, static_cast<long>(painting_.size()));
    for (long row = top; row < bottom; row++)
        painting_[static_cast<size_t>(row)] = 1;
}

void PhonePainter::NoteWindow(HWND handle, bool& layoutSame)
{
    WindowManager& windows = Windows();
    const Window* window = windows.Find(handle);
    Kind kind = Kind::Plain;
    const EditModel* model = nullptr;
    if (!window || !(window->style & WS_VISIBLE))
        kind = Kind::Hidden;
    else if ((model = FindEditModel(handle)))
        kind = Kind::Edit;
    else if (FindSoftKeyBar(handle))
        kind = Kind::SoftKeys;
    else if (EqualIgnoringCase(window->windowClass->name, kMessageBoxClass))
        kind = Kind::MessageBox;  // painted last, over everything
    const RECT rect = window ? windows.ScreenRect(*window) : RECT{};

    if (noted_ == windows_.size()) {
        windows_.emplace_back();
        layoutSame = false;
    }
    Painted& painted = windows_[noted_++];
    if (painted.handle != handle || painted.kind != kind || !SameRect(painted.rect, rect)) {
        layoutSame = false;
        painted.handle = handle;
        painted.kind = kind;
        painted.rect = rect;
    }
    const uint64_t invalidations = window ? window->invalidations : 0;
    const bool focused = windows.focus == handle;
    const int rows = model ? model->Rows() : 0;
    if (painted.invalidations != invalidations || painted.focused != focused || painted.rows != rows) {
        Damage(rect.top, rect.bottom);
        Damage(rect.top, rect.top + std::max(painted.rows, rows));
        painted.invalidations = invalidations;
        painted.focused = focused;
        painted.rows = rows;
    }
    if (kind == Kind::Plain)
        // `painted` may move as the children are noted: not used after.
        for (HWND child : window->children)
            NoteWindow(child, layoutSame);
}

bool PhonePainter::Note(const ScreenGeometry& screen, const PictureOptions& options)
{
    bool layoutSame = painted_ && screen == screen_ && options == options_;
    painting_.assign(static_cast<size_t>(std::max(screen.rows, 0)), 0);
    noted_ = 0;

    // The title line shows the main window's title.
    WindowManager& windows = Windows();
    windows.TopLevelWindows(topLevel_);
    std::u16string_view title;
    for (HWND handle : topLevel_) {
        const Window* window = windows.Find(handle);
        if (window->owner || !(window->style & WS_VISIBLE))
            continue;
        title = window->text;
        break;
    }
    if (title != title_) {
        title_.assign(title);
        Damage(0, screen.titleRows);
    }

    // Main windows first, then what they own (the soft-key bar), oldest first.
    for (bool owned : {false, true})
        for (HWND handle : topLevel_)
            if ((windows.Find(handle)->owner != nullptr) == owned)
                NoteWindow(handle, layoutSame);
    if (noted_ != windows_.size()) {
        layoutSame = false;
        windows_.resize(noted_);
    }

    const MessageBoxInfo* box = OpenMessageBox();
    if (box ? !box_ || *box != *box_ : box_.has_value()) {
        layoutSame = false;
        if (box)
            box_ = *box;
        else
            box_.reset();
    }
    return layoutSame;
}

void PhonePainter::Draw(const ScreenGeometry& screen)
{
    Canvas& cells = surface_.cells;
    PaintTitleLine(cells, title_, screen, text_);
    // In the order noted: a window before its children, each painted over
    // what came before it.
    for (const Painted& painted : windows_) {
        switch (painted.kind) {
        case Kind::Edit:
            PaintEditControl(cells, *FindEditModel(painted.handle), painted.rect, painted.focused, edit_);
            break;
        case Kind::SoftKeys: PaintSoftKeyBar(cells, *FindSoftKeyBar(painted.handle), painted.rect, text_); break;
        case Kind::Plain:
            cells.Fill(static_cast<int>(painted.rect.top), static_cast<int>(painted.rect.left),
                       static_cast<int>(painted.rect.bottom), static_cast<int>(painted.rect.right), CellStyle::Plain);
            break;
        case Kind::Hidden:
        case Kind::MessageBox: break;
        }
    }
    if (box_)
        PaintMessageBox(cells, *box_, screen);
}

const CellPicture& PhonePainter::Paint(const PictureOptions& options)
{
    const ScreenGeometry& screen = Phone().screen;
    if (!Note(screen, options)) {
        // Every row damaged, the damage not yet presented included.
        surface_.Reset(screen, options.unicode);
        Draw(screen);
    } else if (std::find(painting_.begin(), painting_.end(), 1) != painting_.end()) {
        // The rows painted again in order, reaching only them. They are not
        // blanked first: with the windows where they were, each paints the
        // whole of its rectangle, and the cells no window paints have stood
        // blank since the picture was started.
        Canvas& cells = surface_.cells;
        const std::vector<PictureRow>& rows = cells.Picture().rows;
        before_.resize(rows.size());
        for (size_t row = 0; row < painting_.size() && row < rows.size(); row++)
            if (painting_[row])
                before_[row] = rows[row];  // into the storage it kept: no allocation
        cells.LimitTo(&painting_);
        cells.HideCursor();
        Draw(screen);
        cells.LimitTo(nullptr);
        // Only the cells that came out otherwise are damaged; the cursor is
        // the picture's own and the front-end compares it itself.
        for (size_t row = 0; row < painting_.size() && row < rows.size(); row++)
            if (painting_[row])
                surface_.Damage(row, ChangedCells(before_[row], rows[row]));
    }
    painted_ = true;
    screen_ = screen;
    options_ = options;
    return surface_.cells.Picture();
}

}  // namespace host

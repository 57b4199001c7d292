#include "host/console/phone_picture.h"

#include "host/controls/edit_control.h"
#include "host/controls/message_box.h"
#include "host/controls/soft_key_bar.h"
#include "host/controls/system_classes.h"
#include "host/base/phone.h"
#include "host/text/text_codec.h"
#include "host/windows/window_manager.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Where the window is in screen cells, read from the records: the painter
// is no caller of the device.
RECT ScreenRect(const Window& window) { return Windows().ScreenRect(window); }

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Compared as bytes: a report's rows are compared at every tick, and
// char16_t's traits compare unit by unit.
bool SameUnits(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

void Fill(Canvas& canvas, const RECT& rect, CellStyle style)
{
    canvas.Fill(static_cast<int>(rect.top), static_cast<int>(rect.left), static_cast<int>(rect.bottom),
                static_cast<int>(rect.right), style);
}

void PaintMessageBox(Canvas& canvas, const MessageBoxInfo& box, const ScreenGeometry& screen)
{
    int width = std::max(12, screen.columns - 4);
    std::vector<std::u32string> lines = WrapText(Utf16ToCodePoints(box.text), width - 4);
    int workTop = screen.titleRows, workRows = screen.rows - screen.titleRows - screen.softKeyRows;
    int height = std::min(static_cast<int>(lines.size()) + 4, workRows);
    int top = workTop + std::max(0, (workRows - height) / 2), left = (screen.columns - width) / 2;

    canvas.Fill(top, left, top + height, left + width, CellStyle::Plain);
    canvas.Box(top, left, top + height, left + width, CellStyle::Plain, BoxCorners::Square);

    // Built in place: GCC 12 takes the inlined copies of U" " + text for
    // overlapping ones (-Wrestrict).
    std::u32string caption(1, U' ');
    caption += Utf16ToCodePoints(box.caption);
    caption += U' ';
    canvas.Write(top, left + 2, caption, CellStyle::Inverse, width - 4);
    for (size_t i = 0; i + 4 < static_cast<size_t>(height) + 1 && i < lines.size(); i++)
        canvas.Write(top + 1 + static_cast<int>(i), left + 2, lines[i], CellStyle::Plain, width - 4);
    std::u32string ok = U"[ OK ]";
    canvas.Write(top + height - 2, left + (width - static_cast<int>(ok.size())) / 2, ok, CellStyle::Inverse);
    // The icon's kind, in words, beside the button: the one place a box has
    // room for it without cutting the caption or the text.
    if (const char* icon = MessageBoxIconKind(box.type)) {
        std::u32string kind(icon, icon + std::char_traits<char>::length(icon));
        canvas.Write(top + height - 2, left + 2, kind, CellStyle::Dim, (width - static_cast<int>(ok.size())) / 2 - 3);
    }
}

}  // namespace

void PhonePainter::MarkRows(long top, long bottom)
{
    top = std::max(top, 0L);
    bottom = std::min(bottom, static_cast<long>(changed_.size()));
    for (long row = top; row < bottom; row++)
        changed_[static_cast<size_t>(row)] = 1;
}

void PhonePainter::NoteEdit(Painted& painted, const EditModel& model, bool layoutSame, bool& repaint)
{
    const bool focused = Windows().focus == painted.handle;
    // The model counts every change to what it shows (its text, selection,
    // scrolling, caret, size and focus).
    if (layoutSame && painted.model == &model && painted.modelChanges == model.ChangeCount() &&
        painted.focused == focused)
        return;
    repaint = true;
    painted.model = &model;
    painted.modelChanges = model.ChangeCount();
    painted.focused = focused;
    painted.caret = focused ? model.CaretCell() : std::nullopt;

    const long top = painted.rect.top;
    const EditScrollBar bar = model.ScrollBar();
    if (bar != painted.bar || model.Width() != painted.width || model.TextWidth() != painted.textWidth ||
        model.Rows() != painted.rows) {
        MarkRows(painted.rect.top, painted.rect.bottom);
        MarkRows(top, top + std::max(painted.rows, model.Rows()));
        painted.bar = bar;
        painted.width = model.Width();
        painted.textWidth = model.TextWidth();
        painted.rows = model.Rows();
    }
    // The rows themselves, compared with what was drawn: a minute's report
    // rewrites the text, and most of its rows come out as they were. A row
    // not there draws as an empty one would.
    model.VisibleRows(editRows_);
    const size_t count = std::max(editRows_.size(), painted.shownCount);
    if (painted.shownRows.size() < editRows_.size()) {
        // Room for a row of the view's width, and marks, from the start: the
        // rows are written again at every tick and should not grow.
        const size_t from = painted.shownRows.size();
        painted.shownRows.resize(editRows_.size());
        for (size_t r = from; r < painted.shownRows.size(); r++)
            painted.shownRows[r].reserve(2 * static_cast<size_t>(std::max(model.TextWidth(), 1)));
    }
    for (size_t r = 0; r < count; r++) {
        const bool shown = r < painted.shownCount, there = r < editRows_.size();
        std::u16string_view now = there ? editRows_[r].text : std::u16string_view();
        std::u16string_view was = shown ? std::u16string_view(painted.shownRows[r]) : std::u16string_view();
        const bool same = SameUnits(now, was);
        if (!same)
            MarkRows(top + static_cast<long>(r), top + static_cast<long>(r) + 1);
        // A row past the last shown may hold what an earlier, longer view drew.
        if (there && (!same || !shown))
            painted.shownRows[r].assign(now);
    }
    painted.shownCount = editRows_.size();
}

void PhonePainter::NoteWindow(HWND handle, bool& layoutSame, bool& repaint)
{
    const Window* window = Windows().Find(handle);
    Kind kind = Kind::Plain;
    const EditModel* model = nullptr;
    const SoftKeyBar* bar = nullptr;
    if (!window || !(window->style & WS_VISIBLE))
        kind = Kind::Hidden;
    else if ((model = FindEditModel(handle)))
        kind = Kind::Edit;
    else if ((bar = FindSoftKeyBar(handle)))
        kind = Kind::SoftKeys;
    else if (EqualIgnoringCase(window->windowClass->name, kMessageBoxClass))
        kind = Kind::MessageBox;  // drawn last, over everything
    const RECT rect = window ? ScreenRect(*window) : RECT{};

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
    switch (kind) {
    case Kind::Edit:
        NoteEdit(painted, *model, layoutSame, repaint);
        break;
    case Kind::SoftKeys: {
        bool same = painted.labels.size() == bar->keys.size();
        for (size_t key = 0; same && key < bar->keys.size(); key++)
            same = painted.labels[key] == bar->keys[key].label;
        if (!same) {
            MarkRows(rect.top, rect.bottom);
            painted.labels.resize(bar->keys.size());
            for (size_t key = 0; key < bar->keys.size(); key++)
                painted.labels[key] = bar->keys[key].label;
        }
        break;
    }
    case Kind::Plain:
        // `painted` may move as the children are noted: not used after.
        for (HWND child : window->children)
            NoteWindow(child, layoutSame, repaint);
        break;
    case Kind::Hidden:
    case Kind::MessageBox:
        break;
    }
}

bool PhonePainter::Note(const ScreenGeometry& screen, const PictureOptions& options, bool& repaint)
{
    bool layoutSame = painted_ && screen == screen_ && options == options_;
    changed_.assign(static_cast<size_t>(std::max(screen.rows, 0)), 0);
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
        MarkRows(0, screen.titleRows);
    }

    // Main windows first, then what they own (the soft-key bar), oldest first.
    for (bool owned : {false, true})
        for (HWND handle : topLevel_)
            if ((windows.Find(handle)->owner != nullptr) == owned)
                NoteWindow(handle, layoutSame, repaint);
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

bool PhonePainter::Reaches(long top, long bottom) const
{
    for (long row = std::max(top, 0L); row < bottom && row < canvas_.Rows(); row++)
        if (canvas_.Draws(static_cast<int>(row)))
            return true;
    return false;
}

void PhonePainter::DrawEdit(const Painted& painted)
{
    if (painted.caret)
        canvas_.SetCursor(static_cast<int>(painted.rect.top) + painted.caret->row,
                          static_cast<int>(painted.rect.left) + painted.caret->column);
    if (!Reaches(painted.rect.top, std::max(painted.rect.bottom, painted.rect.top + painted.rows)))
        return;
    Fill(canvas_, painted.rect, CellStyle::Plain);
    const int top = static_cast<int>(painted.rect.top), left = static_cast<int>(painted.rect.left);
    // The model has laid the rows out by the cells their characters take, so
    // each fits its text width (a wide character alone on a narrower row
    // is cut at its edge, as a glyph wider than the view would be).
    for (size_t r = 0; r < painted.shownCount; r++) {
        const int row = top + static_cast<int>(r);
        if (!canvas_.Draws(row))
            continue;
        Utf16ToCodePoints(painted.shownRows[r], text_);
        canvas_.Write(row, left, text_, CellStyle::Plain, painted.textWidth);
    }
    const EditScrollBar& bar = painted.bar;
    if (bar.present) {
        int column = left + painted.width - 1;
        for (int r = 0; r < painted.rows; r++) {
            if (!canvas_.Draws(top + r))
                continue;
            bool thumb = bar.needed && r >= bar.position && r < bar.position + bar.size;
            char32_t c = canvas_.Unicode() ? (thumb ? U'\u2588' : U'\u2591') : (thumb ? U'#' : U'|');
            canvas_.Put(top + r, column, bar.needed ? c : U' ', CellStyle::Dim);
        }
    }
}

// The bar as the phone shows it: two keys of equal width, one under each
// half of the screen, each with its label centred (a blank label leaves the
// key showing, empty).
void PhonePainter::DrawSoftKeys(const Painted& painted)
{
    const RECT& rect = painted.rect;
    if (!Reaches(rect.top, rect.bottom))
        return;
    Fill(canvas_, rect, CellStyle::Plain);
    int top = static_cast<int>(rect.top), left = static_cast<int>(rect.left);
    int width = static_cast<int>(rect.right - rect.left);
    int gap = width % 2 == 0 ? 2 : 1;
    int keyWidth = std::max(0, (width - gap) / 2);
    for (size_t key = 0; key < 2; key++) {
        int keyLeft = key == 0 ? left : left + width - keyWidth;
        canvas_.Fill(top, keyLeft, static_cast<int>(rect.bottom), keyLeft + keyWidth, CellStyle::Inverse);
        if (key >= painted.labels.size())
            continue;
        Utf16ToCodePoints(painted.labels[key], text_);
        int cells = std::min(CellsOf(text_), keyWidth);
        canvas_.Write(top, keyLeft + (keyWidth - cells) / 2, text_, CellStyle::Inverse, keyWidth);
    }
}

void PhonePainter::Draw(const ScreenGeometry& screen)
{
    if (Reaches(0, screen.titleRows))
        canvas_.Fill(0, 0, screen.titleRows, screen.columns, CellStyle::Inverse);
    if (canvas_.Draws(0)) {
        Utf16ToCodePoints(title_, text_);
        canvas_.Write(0, 1, text_, CellStyle::Inverse, screen.columns - 1);
    }
    // In the order noted: a window before its children, each drawn over
    // what came before it.
    for (const Painted& painted : windows_) {
        switch (painted.kind) {
        case Kind::Edit: DrawEdit(painted); break;
        case Kind::SoftKeys: DrawSoftKeys(painted); break;
        case Kind::Plain:
            if (Reaches(painted.rect.top, painted.rect.bottom))
                Fill(canvas_, painted.rect, CellStyle::Plain);
            break;
        case Kind::Hidden:
        case Kind::MessageBox: break;
        }
    }
    if (box_)
        PaintMessageBox(canvas_, *box_, screen);
}

const PhonePicture& PhonePainter::Paint(const PictureOptions& options)
{
    const ScreenGeometry& screen = Phone().screen;
    bool repaint = false;
    const bool layoutSame = Note(screen, options, repaint);
    if (!layoutSame) {
        canvas_.Reset(screen.columns, screen.rows, options.unicode);
        std::fill(changed_.begin(), changed_.end(), 1);
        Draw(screen);
    } else if (repaint || std::find(changed_.begin(), changed_.end(), 1) != changed_.end()) {
        // The changed rows blank again, as a new picture starts, then all
        // drawn in its order, reaching only them.
        canvas_.LimitTo(&changed_);
        canvas_.Fill(0, 0, screen.rows, screen.columns, CellStyle::Plain);
        canvas_.HideCursor();
        Draw(screen);
        canvas_.LimitTo(nullptr);
    }
    painted_ = true;
    screen_ = screen;
    options_ = options;
    return canvas_.Picture();
}

}  // namespace host

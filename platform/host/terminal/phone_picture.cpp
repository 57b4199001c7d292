#include "host/terminal/phone_picture.h"

#include "host/controls/edit_control.h"
#include "host/controls/message_box.h"
#include "host/controls/soft_key_bar.h"
#include "host/controls/system_classes.h"
#include "host/device/host_device.h"
#include "host/text/text_codec.h"
#include "host/windows/window_manager.h"

#include <algorithm>

namespace host {

namespace {

RECT ScreenRect(HWND handle)
{
    RECT rect{};
    GetWindowRect(handle, &rect);
    return rect;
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

void PhonePainter::PaintEdit(HWND handle, const EditModel& model)
{
    RECT rect = ScreenRect(handle);
    Fill(canvas_, rect, CellStyle::Plain);
    int top = static_cast<int>(rect.top), left = static_cast<int>(rect.left);
    // The model has laid the rows out by the cells their characters take, so
    // each fits its text width (a wide character alone on a narrower row
    // is cut at its edge, as a glyph wider than the view would be).
    model.VisibleRows(editRows_);
    for (size_t r = 0; r < editRows_.size(); r++) {
        Utf16ToCodePoints(editRows_[r].text, text_);
        canvas_.Write(top + static_cast<int>(r), left, text_, CellStyle::Plain, model.TextWidth());
    }
    EditScrollBar bar = model.ScrollBar();
    if (bar.present) {
        int column = left + model.Width() - 1;
        for (int r = 0; r < model.Rows(); r++) {
            bool thumb = bar.needed && r >= bar.position && r < bar.position + bar.size;
            char32_t c = canvas_.Unicode() ? (thumb ? U'\u2588' : U'\u2591') : (thumb ? U'#' : U'|');
            canvas_.Put(top + r, column, bar.needed ? c : U' ', CellStyle::Dim);
        }
    }
    if (GetFocus() == handle)
        if (auto caret = model.CaretCell())
            canvas_.SetCursor(top + caret->row, left + caret->column);
}

// The bar as the phone shows it: two keys of equal width, one under each
// half of the screen, each with its label centred (a blank label leaves the
// key showing, empty).
void PhonePainter::PaintSoftKeys(HWND handle, const SoftKeyBar& bar)
{
    RECT rect = ScreenRect(handle);
    Fill(canvas_, rect, CellStyle::Plain);
    int top = static_cast<int>(rect.top), left = static_cast<int>(rect.left);
    int width = static_cast<int>(rect.right - rect.left);
    int gap = width % 2 == 0 ? 2 : 1;
    int keyWidth = std::max(0, (width - gap) / 2);
    for (size_t key = 0; key < 2; key++) {
        int keyLeft = key == 0 ? left : left + width - keyWidth;
        canvas_.Fill(top, keyLeft, static_cast<int>(rect.bottom), keyLeft + keyWidth, CellStyle::Inverse);
        if (key >= bar.keys.size())
            continue;
        Utf16ToCodePoints(bar.keys[key].label, text_);
        int cells = std::min(CellsOf(text_), keyWidth);
        canvas_.Write(top, keyLeft + (keyWidth - cells) / 2, text_, CellStyle::Inverse, keyWidth);
    }
}

void PhonePainter::PaintWindow(HWND handle)
{
    const Window* window = Windows().Find(handle);
    if (!window || !(window->style & WS_VISIBLE))
        return;
    if (const EditModel* model = FindEditModel(handle)) {
        PaintEdit(handle, *model);
        return;
    }
    if (const SoftKeyBar* bar = FindSoftKeyBar(handle)) {
        PaintSoftKeys(handle, *bar);
        return;
    }
    if (EqualIgnoringCase(window->windowClass->name, kMessageBoxClass))
        return;  // drawn last, over everything
    Fill(canvas_, ScreenRect(handle), CellStyle::Plain);
    for (HWND child : window->children)
        PaintWindow(child);
}

const PhonePicture& PhonePainter::Paint(const PictureOptions& options)
{
    const ScreenGeometry& screen = Device().screen;
    canvas_.Reset(screen.columns, screen.rows, options.unicode);

    // The title line shows the main window's title.
    WindowManager& windows = Windows();
    windows.TopLevelWindows(topLevel_);
    canvas_.Fill(0, 0, screen.titleRows, screen.columns, CellStyle::Inverse);
    for (HWND handle : topLevel_) {
        const Window* window = windows.Find(handle);
        if (window->owner || !(window->style & WS_VISIBLE))
            continue;
        Utf16ToCodePoints(window->text, text_);
        canvas_.Write(0, 1, text_, CellStyle::Inverse, screen.columns - 1);
        break;
    }

    // Main windows first, then what they own (the soft-key bar), oldest first.
    for (bool owned : {false, true})
        for (HWND handle : topLevel_)
            if ((windows.Find(handle)->owner != nullptr) == owned)
                PaintWindow(handle);
    if (const MessageBoxInfo* box = OpenMessageBox())
        PaintMessageBox(canvas_, *box, screen);
    return canvas_.Picture();
}

}  // namespace host

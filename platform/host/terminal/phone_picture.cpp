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

// The status line is the host's, not the phone's: it goes between the
// phone's title line and its work area.
constexpr int kStatusRows = 1;

class Canvas {
public:
    Canvas(int columns, int rows, const PictureOptions& options) : columns_(columns), options_(options)
    {
        picture_.rows.resize(static_cast<size_t>(rows + kStatusRows));
        for (PictureRow& row : picture_.rows) {
            row.text.assign(static_cast<size_t>(columns), U' ');
            row.styles.assign(static_cast<size_t>(columns), CellStyle::Plain);
        }
        PictureRow& status = picture_.rows[1];
        auto text = Utf8ToUtf16(options.statusLine).value_or(u"");
        status.text = Decode(text);
        status.styles.assign(status.text.size(), CellStyle::Dim);
    }

    // Phone screen coordinates: row 0 is the title line.
    void Put(int row, int column, char32_t c, CellStyle style)
    {
        if (row < 0 || column < 0 || column >= columns_)
            return;
        size_t at = static_cast<size_t>(row == 0 ? 0 : row + kStatusRows);
        if (at >= picture_.rows.size())
            return;
        picture_.rows[at].text[static_cast<size_t>(column)] = c;
        picture_.rows[at].styles[static_cast<size_t>(column)] = style;
    }
    void Write(int row, int column, std::u32string_view text, CellStyle style)
    {
        for (size_t i = 0; i < text.size(); i++)
            Put(row, column + static_cast<int>(i), text[i], style);
    }
    void Fill(const RECT& rect, CellStyle style)
    {
        for (LONG row = rect.top; row < rect.bottom; row++)
            for (LONG column = rect.left; column < rect.right; column++)
                Put(static_cast<int>(row), static_cast<int>(column), U' ', style);
    }
    void SetCursor(int row, int column)
    {
        if (row >= 0 && column >= 0 && column < columns_)
            picture_.cursor = PictureCursor{row == 0 ? 0 : row + kStatusRows, column};
    }

    char32_t Glyph(char32_t c) const
    {
        // A lone CR or LF, or any other control character, shows as a mark,
        // as a font without the glyph would.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return options_.unicode ? U'\u25A1' : U'?';
        return c;
    }
    bool Unicode() const { return options_.unicode; }
    PhonePicture Take() { return std::move(picture_); }

    static std::u32string Decode(std::u16string_view text)
    {
        std::u32string out;
        for (size_t i = 0; i < text.size(); i++) {
            char32_t c = text[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            out.push_back(c);
        }
        return out;
    }

private:
    int columns_;
    const PictureOptions& options_;
    PhonePicture picture_;
};

RECT ScreenRect(HWND handle)
{
    RECT rect{};
    GetWindowRect(handle, &rect);
    return rect;
}

void PaintEdit(Canvas& canvas, HWND handle, const EditModel& model)
{
    RECT rect = ScreenRect(handle);
    canvas.Fill(rect, CellStyle::Plain);
    int top = static_cast<int>(rect.top), left = static_cast<int>(rect.left);
    std::vector<EditRow> rows = model.VisibleRows();
    for (size_t r = 0; r < rows.size(); r++) {
        std::u32string text = Canvas::Decode(rows[r].text);
        for (size_t c = 0; c < text.size() && static_cast<int>(c) < model.TextWidth(); c++)
            canvas.Put(top + static_cast<int>(r), left + static_cast<int>(c), canvas.Glyph(text[c]), CellStyle::Plain);
    }
    EditScrollBar bar = model.ScrollBar();
    if (bar.present) {
        int column = left + model.Width() - 1;
        for (int r = 0; r < model.Rows(); r++) {
            bool thumb = bar.needed && r >= bar.position && r < bar.position + bar.size;
            char32_t c = canvas.Unicode() ? (thumb ? U'\u2588' : U'\u2591') : (thumb ? U'#' : U'|');
            canvas.Put(top + r, column, bar.needed ? c : U' ', CellStyle::Dim);
        }
    }
    if (GetFocus() == handle)
        if (auto caret = model.CaretCell())
            canvas.SetCursor(top + caret->row, left + caret->column);
}

void PaintSoftKeys(Canvas& canvas, HWND handle, const SoftKeyBar& bar)
{
    RECT rect = ScreenRect(handle);
    canvas.Fill(rect, CellStyle::Inverse);
    int row = static_cast<int>(rect.top);
    if (!bar.keys.empty())
        canvas.Write(row, static_cast<int>(rect.left) + 1, Canvas::Decode(bar.keys[0].label), CellStyle::Inverse);
    if (bar.keys.size() > 1) {
        std::u32string right = Canvas::Decode(bar.keys[1].label);
        canvas.Write(row, static_cast<int>(rect.right) - 1 - static_cast<int>(right.size()), right, CellStyle::Inverse);
    }
}

// Splits text into lines of at most `width` cells at spaces (CR LF and LF
// end a line too).
std::vector<std::u32string> WrapBoxText(std::u32string_view text, size_t width)
{
    std::vector<std::u32string> lines(1);
    std::u32string word;
    auto flushWord = [&] {
        while (!word.empty()) {
            std::u32string& line = lines.back();
            size_t needed = word.size() + (line.empty() ? 0 : 1);
            if (line.size() + needed <= width) {
                if (!line.empty())
                    line.push_back(U' ');
                line += word;
                word.clear();
            } else if (line.empty()) {
                line = word.substr(0, width);
                word.erase(0, width);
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
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

void PaintMessageBox(Canvas& canvas, const MessageBoxInfo& box, const ScreenGeometry& screen)
{
    int width = std::max(12, screen.columns - 4);
    size_t inner = static_cast<size_t>(width - 4);
    std::vector<std::u32string> lines = WrapBoxText(Canvas::Decode(box.text), inner);
    int workTop = screen.titleRows, workRows = screen.rows - screen.titleRows - screen.softKeyRows;
    int height = std::min(static_cast<int>(lines.size()) + 4, workRows);
    int top = workTop + std::max(0, (workRows - height) / 2), left = (screen.columns - width) / 2;
    bool unicode = canvas.Unicode();
    char32_t horizontal = unicode ? U'\u2500' : U'-', vertical = unicode ? U'\u2502' : U'|';

    canvas.Fill(RECT{left, top, left + width, top + height}, CellStyle::Plain);
    for (int c = 1; c < width - 1; c++) {
        canvas.Put(top, left + c, horizontal, CellStyle::Plain);
        canvas.Put(top + height - 1, left + c, horizontal, CellStyle::Plain);
    }
    for (int r = 1; r < height - 1; r++) {
        canvas.Put(top + r, left, vertical, CellStyle::Plain);
        canvas.Put(top + r, left + width - 1, vertical, CellStyle::Plain);
    }
    canvas.Put(top, left, unicode ? U'\u250C' : U'+', CellStyle::Plain);
    canvas.Put(top, left + width - 1, unicode ? U'\u2510' : U'+', CellStyle::Plain);
    canvas.Put(top + height - 1, left, unicode ? U'\u2514' : U'+', CellStyle::Plain);
    canvas.Put(top + height - 1, left + width - 1, unicode ? U'\u2518' : U'+', CellStyle::Plain);

    // Built in place: GCC 12 takes the inlined copies of U" " + text for
    // overlapping ones (-Wrestrict).
    std::u32string caption(1, U' ');
    caption += Canvas::Decode(box.caption);
    caption += U' ';
    caption.resize(std::min(caption.size(), static_cast<size_t>(width - 4)));
    canvas.Write(top, left + 2, caption, CellStyle::Inverse);
    for (size_t i = 0; i + 4 < static_cast<size_t>(height) + 1 && i < lines.size(); i++)
        canvas.Write(top + 1 + static_cast<int>(i), left + 2, lines[i], CellStyle::Plain);
    std::u32string ok = U"[ OK ]";
    canvas.Write(top + height - 2, left + (width - static_cast<int>(ok.size())) / 2, ok, CellStyle::Inverse);
}

void PaintWindow(Canvas& canvas, HWND handle)
{
    const Window* window = Windows().Find(handle);
    if (!window || !(window->style & WS_VISIBLE))
        return;
    if (const EditModel* model = FindEditModel(handle)) {
        PaintEdit(canvas, handle, *model);
        return;
    }
    if (const SoftKeyBar* bar = FindSoftKeyBar(handle)) {
        PaintSoftKeys(canvas, handle, *bar);
        return;
    }
    if (EqualIgnoringCase(window->windowClass->name, kMessageBoxClass))
        return;  // drawn last, over everything
    canvas.Fill(ScreenRect(handle), CellStyle::Plain);
    for (HWND child : window->children)
        PaintWindow(canvas, child);
}

}  // namespace

std::string PhonePicture::Text() const
{
    std::string out;
    for (const PictureRow& row : rows) {
        std::u16string units;
        for (char32_t c : row.text) {
            if (c >= 0x10000) {
                units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<char16_t>(c));
            }
        }
        std::string line = Utf16ToUtf8(units);
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

PhonePicture PaintPhone(const PictureOptions& options)
{
    const ScreenGeometry& screen = Device().screen;
    Canvas canvas(screen.columns, screen.rows, options);

    // The title line shows the main window's title.
    WindowManager& windows = Windows();
    std::vector<HWND> topLevel = windows.TopLevelWindows();
    canvas.Fill(RECT{0, 0, screen.columns, screen.titleRows}, CellStyle::Inverse);
    for (HWND handle : topLevel) {
        const Window* window = windows.Find(handle);
        if (window->owner || !(window->style & WS_VISIBLE))
            continue;
        canvas.Write(0, 1, Canvas::Decode(window->text), CellStyle::Inverse);
        break;
    }

    // Main windows first, then what they own (the soft-key bar), oldest first.
    for (bool owned : {false, true})
        for (HWND handle : topLevel)
            if ((windows.Find(handle)->owner != nullptr) == owned)
                PaintWindow(canvas, handle);
    if (const MessageBoxInfo* box = OpenMessageBox())
        PaintMessageBox(canvas, *box, screen);
    return canvas.Take();
}

}  // namespace host

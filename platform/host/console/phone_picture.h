// What the phone's screen shows, as a picture in cells: the title line, the
// windows of the work area and the soft-key bar, with the caret. Built from
// the window records alone, so any front end (the terminal, a test) can show
// it.
#pragma once

#include "host/controls/edit_model.h"
#include "host/controls/message_box.h"
#include "host/base/phone.h"
#include "host/text/cell_canvas.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

struct PictureOptions {
    bool unicode = true;  // box-drawing and block characters; ASCII otherwise
    bool operator==(const PictureOptions&) const = default;
};

// Paints the phone's screen again and again into one picture, which it
// keeps: a screen redrawn at every tick, where a minute's report changes a
// few rows of the view, draws again only the rows whose windows changed.
// Each Paint notes what it draws from (the windows in painting order, their
// places, the title, the view's rows, the keys' labels, the open box) and
// compares it with the last; anything else changed (the screen's size, the
// options, a window made, gone, moved, shown or hidden) paints all again.
class PhonePainter {
public:
    // The phone's screen as it stands now, at the device's size; valid until
    // the next Paint.
    const PhonePicture& Paint(const PictureOptions& options);
    // The rows the last Paint drew again, one flag a row (all of them after
    // the first or after a change of layout): the others are as the Paint
    // before left them.
    const std::vector<char>& ChangedRows() const { return changed_; }

private:
    enum class Kind : unsigned char { Hidden, Edit, SoftKeys, MessageBox, Plain };
    // One window as the last Paint found it, in painting order (a window
    // before its children, main windows before what they own).
    struct Painted {
        HWND handle = nullptr;
        Kind kind = Kind::Hidden;
        RECT rect{};  // in screen cells
        // Kind::Edit: the model and what was drawn of it.
        const EditModel* model = nullptr;
        uint64_t modelChanges = 0;
        bool focused = false;
        std::optional<EditCaretCell> caret;
        int width = 0, textWidth = 0, rows = 0;
        EditScrollBar bar;
        // The first shownCount hold the rows drawn; the storage of the rest
        // is kept for when the view has more rows again.
        std::vector<std::u16string> shownRows;
        size_t shownCount = 0;
        // Kind::SoftKeys: the labels drawn.
        std::vector<std::u16string> labels;
    };

    // Notes the windows as they stand, marking in changed_ the rows whose
    // windows changed since the last Paint; false when the layout itself
    // changed (all is painted again). `repaint` is set when some window's
    // drawing changed, even where no row did (the caret moved).
    bool Note(const ScreenGeometry& screen, const PictureOptions& options, bool& repaint);
    void NoteWindow(HWND handle, bool& layoutSame, bool& repaint);
    void NoteEdit(Painted& painted, const EditModel& model, bool layoutSame, bool& repaint);
    void MarkRows(long top, long bottom);

    // Whether drawing now reaches any of the rows [top, bottom): a window
    // that it does not is not drawn at all.
    bool Reaches(long top, long bottom) const;
    void Draw(const ScreenGeometry& screen);
    void DrawEdit(const Painted& painted);
    void DrawSoftKeys(const Painted& painted);

    Canvas canvas_{0, 0, true};
    bool painted_ = false;
    ScreenGeometry screen_;
    PictureOptions options_;
    std::vector<Painted> windows_;
    size_t noted_ = 0;  // how many of windows_ this Paint has noted
    std::u16string title_;
    std::optional<MessageBoxInfo> box_;
    std::vector<char> changed_;
    std::vector<HWND> topLevel_;
    std::vector<EditRow> editRows_;
    std::u32string text_;
};

}  // namespace host

// The phone's screen painted from the windows: the title line, the windows
// of the work area in painting order and the soft-key bar, with the caret,
// each control painting itself into the device's surface of cells. What is
// painted again is what the window system says was invalidated (a window's
// invalidation count moved on since the last painting), and the cells of
// them that came out otherwise than they were are marked damaged for the
// front-end that presents the screen (a report written afresh at every tick
// changes a row or two of the view it repaints whole); a change of
// layout (the screen's size, the characters, a window made, gone, moved,
// shown or hidden, a box opened or closed) paints it all again.
#pragma once

#include "host/base/phone.h"
#include "host/controls/edit_control.h"
#include "host/controls/message_box.h"
#include "host/windows/phone_surface.h"

#include <optional>
#include <string>
#include <vector>

namespace host {

struct PictureOptions {
    bool unicode = true;  // box-drawing and block characters; ASCII otherwise
    bool operator==(const PictureOptions&) const = default;
};

class PhonePainter {
public:
    // The phone's screen as it stands now, at the device's size; valid until
    // the next Paint.
    const CellPicture& Paint(const PictureOptions& options);
    // One span a row: the cells where the picture may differ from the one
    // the front-end last presented (see Presented).
    const std::vector<CellSpan>& DamagedRows() const { return surface_.damaged; }
    // The front-end has presented every row as it stands: none is damaged.
    void Presented() { surface_.Presented(); }

private:
    enum class Kind : unsigned char { Hidden, Edit, SoftKeys, MessageBox, Plain };
    // One window as the last Paint found it, in painting order (a window
    // before its children, main windows before what they own).
    struct Painted {
        HWND handle = nullptr;
        Kind kind = Kind::Hidden;
        RECT rect{};  // in screen cells
        uint64_t invalidations = 0;
        bool focused = false;
        int rows = 0;  // Kind::Edit: the rows the view paints, which may pass its rectangle
    };

    // Notes the windows as they stand, damaging the rows of those
    // invalidated since the last Paint; false when the layout itself changed.
    bool Note(const ScreenGeometry& screen, const PictureOptions& options);
    void NoteWindow(HWND handle, bool& layoutSame);
    void Damage(long top, long bottom);
    void Draw(const ScreenGeometry& screen);

    PhoneSurface surface_;
    bool painted_ = false;
    ScreenGeometry screen_;
    PictureOptions options_;
    std::vector<Painted> windows_;
    size_t noted_ = 0;  // how many of windows_ this Paint has noted
    std::u16string title_;
    std::optional<MessageBoxInfo> box_;
    std::vector<char> painting_;  // the rows this Paint paints again
    std::vector<PictureRow> before_;  // those rows as they stood, kept to compare
    std::vector<HWND> topLevel_;
    EditPaintStore edit_;
    std::u32string text_;
};

}  // namespace host

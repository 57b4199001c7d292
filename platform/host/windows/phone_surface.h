// The phone's screen as the device holds it: a grid of cells at the
// device's size, which the controls paint into, and for each row the cells
// painted otherwise since a front-end last presented them. It lives here, beside
// the invalidation that decides what is painted into it, rather than in
// base/, which cannot lay text into cells (text/ measures them); the title
// line is the window system's own part of it.
#pragma once

#include "host/base/phone.h"
#include "host/text/cell_canvas.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct PhoneSurface {
    Canvas cells{0, 0, true};
    // One span a row: the cells that may differ from what the front-end last
    // presented (every cell after the first painting or a new size).
    std::vector<CellSpan> damaged;

    // Blank again at this size, every cell damaged.
    void Reset(const ScreenGeometry& screen, bool unicode);
    // The rows [top, bottom) painted again whole (clipped to the screen).
    void Damage(long top, long bottom);
    // The cells `span` of a row painted otherwise.
    void Damage(size_t row, CellSpan span);
    bool AnyDamaged() const;
    // A front-end has presented every row as it stands.
    void Presented();
};

// The title line: the main window's title on the screen's top rows, in
// reverse video.
void PaintTitleLine(Canvas& cells, std::u16string_view title, const ScreenGeometry& screen, std::u32string& scratch);

}  // namespace host

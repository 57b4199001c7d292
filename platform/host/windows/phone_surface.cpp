/*
 * Tracks what a front-end has yet to present as one span of cells for each row: Reset marks whole
 * rows, Damage adds to them and Presented empties them all.
 */
#include "host/windows/phone_surface.h"

#include "host/text/text_codec.h"

#include <algorithm>

namespace host {

void PhoneSurface::Reset(const ScreenGeometry& screen, bool unicode)
{
    cells.Reset(screen.columns, screen.rows, unicode);
    // A negative row count cast to size_t would become a huge length, hence the floor at zero.
    damaged.assign(static_cast<size_t>(std::max(screen.rows, 0)), CellSpan{0, std::max(screen.columns, 0)});
}

void PhoneSurface::Damage(long top, long bottom)
{
    // With 20 rows, (-2, 3) marks rows 0 to 2, and (18, 25) marks 18 and 19.
    top = std::max(top, 0L);
    bottom = std::min(bottom, static_cast<long>(damaged.size()));
    for (long row = top; row < bottom; row++)
        damaged[static_cast<size_t>(row)].Take(0, cells.Columns());
}

void PhoneSurface::Damage(size_t row, CellSpan span)
{
    if (row < damaged.size())
        damaged[row].Take(span.first, span.last);
}

bool PhoneSurface::AnyDamaged() const
{
    return std::any_of(damaged.begin(), damaged.end(), [](const CellSpan& span) { return !span.Empty(); });
}

void PhoneSurface::Presented() { std::fill(damaged.begin(), damaged.end(), CellSpan{}); }

void PaintTitleLine(Canvas& cells, std::u16string_view title, const ScreenGeometry& screen, std::u32string& scratch)
{
    // Filled before the text, so the cells a short title leaves over are in reverse video too.
    cells.Fill(0, 0, screen.titleRows, screen.columns, CellStyle::Inverse);
    if (cells.Draws(0)) {
        Utf16ToCodePoints(title, scratch);
        cells.Write(0, 1, scratch, CellStyle::Inverse, screen.columns - 1);
    }
}

}  // namespace host

#include "host/controls/message_box.h"

#include "host/text/text_codec.h"

#include <algorithm>
#include <string>
#include <vector>

namespace host {

void PaintMessageBox(Canvas& cells, const MessageBoxInfo& box, const ScreenGeometry& screen)
{
    const int width = std::max(12, screen.columns - 4);
    const std::vector<std::u32string> lines = WrapText(Utf16ToCodePoints(box.text), width - 4);
    const int workTop = screen.titleRows, workRows = screen.rows - screen.titleRows - screen.softKeyRows;
    const int height = std::min(static_cast<int>(lines.size()) + 4, workRows);
    const int top = workTop + std::max(0, (workRows - height) / 2), left = (screen.columns - width) / 2;

    cells.Fill(top, left, top + height, left + width, CellStyle::Plain);
    cells.Box(top, left, top + height, left + width, CellStyle::Plain, BoxCorners::Square);

    // Built in place: GCC 12 takes the inlined copies of U" " + text for
    // overlapping ones (-Wrestrict).
    std::u32string caption(1, U' ');
    caption += Utf16ToCodePoints(box.caption);
    caption += U' ';
    cells.Write(top, left + 2, caption, CellStyle::Inverse, width - 4);
    for (size_t i = 0; i + 4 < static_cast<size_t>(height) + 1 && i < lines.size(); i++)
        cells.Write(top + 1 + static_cast<int>(i), left + 2, lines[i], CellStyle::Plain, width - 4);
    const std::u32string ok = U"[ OK ]";
    cells.Write(top + height - 2, left + (width - static_cast<int>(ok.size())) / 2, ok, CellStyle::Inverse);
    // The icon's kind, in words, beside the button: the one place a box has
    // room for it without cutting the caption or the text.
    if (const char* icon = MessageBoxIconKind(box.type)) {
        const std::u32string kind(icon, icon + std::char_traits<char>::length(icon));
        cells.Write(top + height - 2, left + 2, kind, CellStyle::Dim, (width - static_cast<int>(ok.size())) / 2 - 3);
    }
}

}  // namespace host

/*
 * Keeps a record for each bar window in a map keyed by its handle: creation adds it, WM_NCDESTROY
 * takes it out. A press is posted as a key-down to the bar of the active window, and the window
 * procedure turns it into a WM_COMMAND sent to the owner. Look-ups count a record only while the
 * window manager still finds its window. Painting works from the record it is handed and does not
 * consult the map.
 */
#include "host/controls/soft_key_bar.h"

#include "host/controls/system_classes.h"
#include "host/base/phone.h"
#include "host/text/text_codec.h"
#include "host/windows/message_queue.h"
#include "host/windows/window_manager.h"

#include <algorithm>
#include <map>

namespace host {

namespace {
std::map<HWND, SoftKeyBar> g_bars;
}

HWND CreateSoftKeyBar(HWND owner, std::vector<SoftKey> keys, bool hidden)
{
    const ScreenGeometry& screen = Phone().screen;
    HWND bar = CreateWindowExW(0, kSoftKeyBarClass, NULL, WS_POPUP, 0, screen.rows - screen.softKeyRows,
                               screen.columns, screen.softKeyRows, owner, NULL, NULL, NULL);
    if (!bar)
        return nullptr;
    g_bars[bar] = SoftKeyBar{owner, std::move(keys)};
    // Shown without taking the activation from its owner.
    if (!hidden)
        ShowWindow(bar, SW_SHOWNA);
    return bar;
}

const SoftKeyBar* FindSoftKeyBar(HWND bar)
{
    auto it = g_bars.find(bar);
    // The pointer leads into the map, so it holds while other bars come and go, but only until
    // this bar's WM_NCDESTROY.
    return it == g_bars.end() || !Windows().Find(bar) ? nullptr : &it->second;
}

HWND SoftKeyBarOf(HWND owner)
{
    for (const auto& [bar, record] : g_bars)
        if (record.owner == owner && Windows().Find(bar))
            return bar;
    return nullptr;
}

void PressSoftKey(int index)
{
    HWND bar = SoftKeyBarOf(Windows().active);
    if (bar)
        PostKeyDownTo(bar, index == 0 ? VK_F1 : VK_F2);  // keyboard input, in line with the keys typed before
}

LRESULT CALLBACK SoftKeyBarWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN: {
        auto it = g_bars.find(hWnd);
        if (it == g_bars.end() || (wParam != VK_F1 && wParam != VK_F2))
            break;
        size_t index = wParam == VK_F1 ? 0 : 1;
        const SoftKeyBar& bar = it->second;
        // The owner may destroy the bar while it handles the command, which erases the record
        // behind `bar`, so nothing reads it after the send. A missing or disabled key is
        // swallowed.
        if (index < bar.keys.size() && bar.keys[index].enabled && IsWindowEnabled(bar.owner))
            SendMessageW(bar.owner, WM_COMMAND, MAKEWPARAM(bar.keys[index].command, 0), 0);
        return 0;
    }
    case WM_NCDESTROY:
        g_bars.erase(hWnd);
        break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

void PaintSoftKeyBar(Canvas& cells, const SoftKeyBar& bar, const RECT& rect, std::u32string& text)
{
    bool reaches = false;
    for (long row = std::max<long>(rect.top, 0L); row < rect.bottom && row < cells.Rows(); row++)
        reaches = reaches || cells.Draws(static_cast<int>(row));
    if (!reaches)
        return;
    const int top = static_cast<int>(rect.top), left = static_cast<int>(rect.left);
    const int bottom = static_cast<int>(rect.bottom), width = static_cast<int>(rect.right - rect.left);
    cells.Fill(top, left, bottom, static_cast<int>(rect.right), CellStyle::Plain);
    // The gap has the parity of the width, so the keys come out equal: width 30 gives keys of 14
    // with the right one at 16, width 31 keys of 15, also at 16.
    const int gap = width % 2 == 0 ? 2 : 1;
    const int keyWidth = std::max(0, (width - gap) / 2);
    for (size_t key = 0; key < 2; key++) {
        const int keyLeft = key == 0 ? left : left + width - keyWidth;
        cells.Fill(top, keyLeft, bottom, keyLeft + keyWidth, CellStyle::Inverse);
        if (key >= bar.keys.size())
            continue;
        Utf16ToCodePoints(bar.keys[key].label, text);
        // A label of 4 cells in a key of 14 starts 5 cells in; one wider than the key starts at
        // the key's left edge.
        const int shown = std::min(CellsOf(text), keyWidth);
        cells.Write(top, keyLeft + (keyWidth - shown) / 2, text, CellStyle::Inverse, keyWidth);
    }
}

}  // namespace host

/*
 * Finds the first edit control among the main window's direct children and copies out its text;
 * the window is looked up afresh on each call, so no handle goes stale.
 */
#include "host/controls/report_view.h"

#include "host/windows/window_manager.h"

namespace host {

HWND FindReportView()
{
    const Window* main = Windows().Find(Windows().MainWindow());
    if (!main)
        return nullptr;
    for (HWND child : main->children) {
        const Window* window = Windows().Find(child);
        if (window && EqualIgnoringCase(window->windowClass->name, u"edit"))
            return child;
    }
    return nullptr;
}

bool ReadReportView(std::u16string& text)
{
    HWND view = FindReportView();
    if (!view) {
        text.clear();
        return false;
    }
    // One extra unit for the terminating NUL: five characters need six units, and the final resize
    // trims back to five.
    text.resize(static_cast<size_t>(GetWindowTextLengthW(view)) + 1);
    const int length = GetWindowTextW(view, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(length < 0 ? 0 : length));
    return true;
}

}  // namespace host

#include "host/controls/report_view.h"

#include "host/windows/window_manager.h"

namespace host {

HWND FindMainWindow()
{
    for (HWND handle : Windows().TopLevelWindows()) {
        const Window* window = Windows().Find(handle);
        if (window && !window->owner)
            return handle;
    }
    return nullptr;
}

HWND FindReportView()
{
    const Window* main = Windows().Find(FindMainWindow());
    if (!main)
        return nullptr;
    for (HWND child : main->children) {
        const Window* window = Windows().Find(child);
        if (window && EqualIgnoringCase(window->windowClass->name, u"edit"))
            return child;
    }
    return nullptr;
}

}  // namespace host

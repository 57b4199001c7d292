/*
 * Pairs each built-in class name with its window procedure and adds it to the window manager,
 * which must happen before any such window is created.
 */
#include "host/controls/system_classes.h"

#include "host/controls/edit_control.h"

namespace host {

void RegisterSystemClasses(WindowManager& windows)
{
    auto add = [&](const char16_t* name, WNDPROC proc) {
        WindowClass windowClass;
        windowClass.name = name;
        windowClass.proc = proc;
        windows.AddClass(std::move(windowClass));
    };
    add(u"edit", EditWindowProc);
    add(kSoftKeyBarClass, SoftKeyBarWindowProc);
    add(kMessageBoxClass, MessageBoxWindowProc);
}

}  // namespace host

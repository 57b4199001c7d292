/*
 * Registers the window classes of the soft key bar and the message box, pairing each name with its
 * window procedure.
 */
#include "system_classes.h"

namespace host {

void RegisterSystemClasses(WindowManager& windows)
{
    auto add = [&](const char16_t* name, WNDPROC proc) {
        WindowClass windowClass;
        windowClass.name = name;
        windowClass.proc = proc;
        windows.AddClass(std::move(windowClass));
    };
    add(kSoftKeyBarClass, SoftKeyBarWindowProc);
    add(kMessageBoxClass, MessageBoxWindowProc);
}

}  // namespace host

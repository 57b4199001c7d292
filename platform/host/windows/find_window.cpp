// FindWindowW: the process's own top-level windows first, then those of
// other running copies. Class and title each match ignoring case; a null one
// matches anything, and the class may be given by the atom RegisterClassW
// returned. The last error is left alone, as on Win32.
#include "host/base/call_record.h"
#include "host/windows/remote_windows.h"
#include "host/windows/window_manager.h"

namespace {
HWND ServeFindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    host::WindowManager& windows = host::Windows();
    // An atom stands for the name of the class that holds it; one that no
    // class holds names nothing to be found.
    if (lpClassName && IS_INTRESOURCE(lpClassName)) {
        const host::WindowClass* windowClass =
            windows.FindClass(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(lpClassName)));
        if (!windowClass)
            return NULL;
        lpClassName = windowClass->name.c_str();
    }
    for (HWND handle : windows.TopLevelWindows()) {
        const host::Window* window = windows.Find(handle);
        if (lpClassName && !host::EqualIgnoringCase(window->windowClass->name, lpClassName))
            continue;
        if (lpWindowName && !host::EqualIgnoringCase(window->text, lpWindowName))
            continue;
        return handle;
    }
    if (lpClassName && lpWindowName)
        return host::FindRemoteWindow(lpClassName, lpWindowName);
    return NULL;
}
}  // namespace

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    host::ApiCall call("FindWindowW", lpClassName, lpWindowName);
    return call.Returns(ServeFindWindowW(lpClassName, lpWindowName));
}

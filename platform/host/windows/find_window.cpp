// FindWindowW: the process's own top-level windows first, then those of
// other running copies. Class and title each match ignoring case; a null one
// matches anything. The last error is left alone, as on Win32.
#include "host/device/call_record.h"
#include "host/windows/remote_windows.h"
#include "host/windows/window_manager.h"

namespace {
HWND ServeFindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName)
{
    host::WindowManager& windows = host::Windows();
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
    host::DeviceCall call("FindWindowW", lpClassName, lpWindowName);
    return call.Returns(ServeFindWindowW(lpClassName, lpWindowName));
}

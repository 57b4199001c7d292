// SetForegroundWindow: a window of this process comes to the front; a handle
// that stands for another copy's window becomes a request to that copy.
#include "host/base/call_record.h"
#include "host/windows/activation.h"
#include "host/windows/remote_windows.h"
#include "host/windows/window_manager.h"

using host::Windows;

namespace {
BOOL ServeSetForegroundWindow(HWND hWnd)
{
    // The device takes the handle with its lowest bit set to mean "and
    // restore its last active pop-up"; handles are even, so the bit is free.
    const bool restore = (reinterpret_cast<ULONG_PTR>(hWnd) & 1) != 0;
    HWND window = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(hWnd) & ~ULONG_PTR{1});
    if (Windows().Find(window)) {
        // Without the bit only the window itself comes forward, even while
        // a box of its own is up (which then keeps waiting behind it).
        HWND top = Windows().TopLevelOf(window);
        if (restore)
            host::RestoreToFront(top);
        else
            host::BringToFront(top);
        return TRUE;
    }
    // Another copy's window: that copy is asked for what this call asks.
    if (host::RequestRemoteActivation(window, restore))
        return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}
}  // namespace

BOOL WINAPI SetForegroundWindow(HWND hWnd)
{
    host::ApiCall call("SetForegroundWindow", hWnd);
    return call.Returns(ServeSetForegroundWindow(hWnd));
}

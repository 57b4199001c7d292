// SetForegroundWindow: a window of this process comes to the front; a handle
// that stands for another copy's window becomes a request to that copy.
#include "host/windows/activation.h"
#include "host/device/call_record.h"
#include "host/windows/remote_windows.h"
#include "host/windows/window_manager.h"

using host::Windows;

namespace {
BOOL ServeSetForegroundWindow(HWND hWnd)
{
    // The device takes the handle with its lowest bit set to mean "and
    // restore its last active pop-up"; handles are even, so the bit is free.
    HWND window = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(hWnd) & ~ULONG_PTR{1});
    if (Windows().Find(window)) {
        host::BringToFront(Windows().TopLevelOf(window));
        return TRUE;
    }
    if (host::RequestRemoteActivation(window))
        return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}
}  // namespace

BOOL WINAPI SetForegroundWindow(HWND hWnd)
{
    host::DeviceCall call("SetForegroundWindow", hWnd);
    return call.Returns(ServeSetForegroundWindow(hWnd));
}

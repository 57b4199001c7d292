// The active window and the keyboard focus: SetFocus, SetActiveWindow and
// what the shell does when a window comes to the front.
#include "host/windows/activation.h"

#include "host/base/call_record.h"
#include "host/windows/window_manager.h"

namespace host {

void ActivateWindow(HWND handle)
{
    WindowManager& windows = Windows();
    HWND previous = windows.active;
    // Sent while `active` still names the old window, so its handler sees itself as active if it
    // asks.
    if (previous && previous != handle && windows.Find(previous))
        SendMessageW(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(handle));
    windows.active = handle;
    windows.activations++;
    // The owner keeps only the handle, so LastActivePopup has to check it afresh before using it.
    if (const Window* activated = windows.Find(handle))
        if (Window* owner = windows.Find(activated->owner))
            owner->lastActivePopup = handle;
    // Looked up again because the old window's handler may have destroyed this one. Where it was
    // active already, lParam is null, so that it is not named as its own predecessor.
    if (handle && windows.Find(handle))
        SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous == handle ? nullptr : previous));
}

void BringToFront(HWND handle)
{
    WindowManager& windows = Windows();
    if (!windows.Find(handle))
        return;
    // Starting another program took the foreground from this one, so the
    // window is deactivated first and activated again, as on the phone.
    if (windows.active == handle)
        ActivateWindow(nullptr);
    ActivateWindow(handle);
}

HWND LastActivePopup(HWND owner)
{
    WindowManager& windows = Windows();
    const Window* window = windows.Find(owner);
    if (!window)
        return nullptr;
    const Window* popup = windows.Find(window->lastActivePopup);
    if (popup && popup->owner == owner && !popup->destroying && (popup->style & WS_VISIBLE) && popup->enabled)
        return popup->handle;
    return owner;
}

void RestoreToFront(HWND handle)
{
    Window* window = Windows().Find(handle);
    if (!window)
        return;
    // A hidden window is shown by its style bit and marked for painting before it comes forward;
    // one already visible is not painted again for this.
    if (!(window->style & WS_VISIBLE)) {
        window->style |= WS_VISIBLE;
        window->needsPaint = true;
        window->invalidations++;
    }
    BringToFront(LastActivePopup(handle));
}

}  // namespace host

using host::Windows;

namespace {
HWND ServeSetFocus(HWND hWnd)
{
    host::WindowManager& windows = Windows();
    HWND previous = windows.focus;
    if (hWnd && !windows.Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return NULL;
    }
    // Also covers clearing a focus that nothing has: no message is sent.
    if (hWnd == previous)
        return previous;
    if (hWnd) {
        // The focus window's top-level window becomes the active one.
        HWND top = windows.TopLevelOf(hWnd);
        if (top != windows.active)
            host::ActivateWindow(top);
        // Activation may already have moved the focus there.
        if (windows.focus == hWnd)
            return previous;
        // Read again because a WM_ACTIVATE handler may have given the focus to a third window,
        // which is then the one to be told that it loses it.
        previous = windows.focus;
    }
    // Changed before either message goes out, so a handler that calls GetFocus gets the new
    // window.
    windows.focus = hWnd;
    if (previous && windows.Find(previous))
        SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // The WM_KILLFOCUS handler may have moved the focus on; `hWnd` is then not told that it has a
    // focus it has lost.
    if (hWnd && windows.focus == hWnd)
        SendMessageW(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}
}  // namespace

HWND WINAPI SetFocus(HWND hWnd)
{
    host::ApiCall call("SetFocus", hWnd);
    return call.Returns(ServeSetFocus(hWnd));
}

HWND WINAPI GetFocus()
{
    host::ApiCall call("GetFocus");
    return call.Returns(Windows().focus);
}

HWND WINAPI GetActiveWindow()
{
    host::ApiCall call("GetActiveWindow");
    return call.Returns(Windows().active);
}

HWND WINAPI GetForegroundWindow()
{
    host::ApiCall call("GetForegroundWindow");
    return call.Returns(Windows().active);
}

namespace {
HWND ServeSetActiveWindow(HWND hWnd)
{
    host::WindowManager& windows = Windows();
    HWND previous = windows.active;
    // A child stands for its top-level window, so naming a child of the active window changes
    // nothing and sends nothing.
    HWND top = windows.TopLevelOf(hWnd);
    if (!top) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return NULL;
    }
    if (top != previous)
        host::ActivateWindow(top);
    return previous;
}
}  // namespace

HWND WINAPI SetActiveWindow(HWND hWnd)
{
    host::ApiCall call("SetActiveWindow", hWnd);
    return call.Returns(ServeSetActiveWindow(hWnd));
}

// DefWindowProcW with the device's handling of activation. The program sets
// the focus on WM_ACTIVATE and then passes the message on; the device's
// default handling leaves that focus alone, while the desktop's moves it to
// the window itself, taking it from the report view each time the window
// comes back to the front.
#include "desktop_services.h"

LRESULT WINAPI DeviceDefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (Msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        HWND focus = GetFocus();
        // The window procedure already put the focus on one of the window's
        // children: keep it there.
        if (focus && IsChild(hWnd, focus))
            return 0;
    }
    return DefWindowProcW(hWnd, Msg, wParam, lParam);
}

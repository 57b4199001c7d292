// SetForegroundWindow with the device's odd handle. Desktop handles are even
// too, but desktop Windows takes an odd one for a different, invalid handle,
// so the bit is cleared before any desktop call sees it.
#include "desktop_services.h"

BOOL WINAPI DeviceSetForegroundWindow(HWND hWnd)
{
    const auto bits = reinterpret_cast<ULONG_PTR>(hWnd);
    HWND window = reinterpret_cast<HWND>(bits & ~ULONG_PTR{1});
    if ((bits & 1) == 0)
        return SetForegroundWindow(window);
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }

    // The window may belong to another program, which might not be
    // answering: the restore is posted to it rather than sent.
    if (IsIconic(window))
        ShowWindowAsync(window, SW_RESTORE);
    BOOL brought = SetForegroundWindow(window);
    HWND popup = GetLastActivePopup(window);
    if (popup && popup != window)
        brought = SetForegroundWindow(popup);
    return brought;
}

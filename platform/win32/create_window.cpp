// CreateWindowExW with the phone's screen for a window that leaves its size
// to the system. On the phone the default size of a top-level window is the
// screen; the desktop's default is most of its own screen, far from a phone's
// shape. Here such a window gets a client area of the phone's screen, 240 by
// 320 at 96 dots per inch, scaled with the system's setting, and the frame
// the desktop puts around it; the soft-key bar lies over its bottom strip, as
// on the phone. Where it goes is still the desktop's choice.
// An overlapped window gets the desktop's close and minimise boxes too.
#include "desktop_services.h"

namespace {

constexpr int kPhoneWidth = 240, kPhoneHeight = 320, kPhoneDpi = 96;

int SystemDpi()
{
    int dpi = kPhoneDpi;
    if (HDC screen = GetDC(nullptr)) {
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi : kPhoneDpi;
}

}  // namespace

HWND WINAPI DeviceCreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                  int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                  LPVOID lpParam)
{
    const bool topLevel = !(dwStyle & WS_CHILD);
    // The phone's shell closes and hides programs itself, so their windows
    // ask for no caption boxes; on the desktop a program's window without
    // them has no close box, and a user no way to close it with the mouse.
    if (topLevel && !(dwStyle & WS_POPUP))
        dwStyle |= WS_SYSMENU | WS_MINIMIZEBOX;
    if (topLevel && nWidth == CW_USEDEFAULT) {
        const int dpi = SystemDpi();
        RECT frame{0, 0, MulDiv(kPhoneWidth, dpi, kPhoneDpi), MulDiv(kPhoneHeight, dpi, kPhoneDpi)};
        // A top-level window without WS_POPUP is an overlapped one, which
        // the desktop always gives a caption and a border.
        DWORD framedStyle = dwStyle;
        if (!(dwStyle & WS_POPUP))
            framedStyle |= WS_CAPTION;
        AdjustWindowRectEx(&frame, framedStyle, hMenu != nullptr, dwExStyle);
        nWidth = frame.right - frame.left;
        nHeight = frame.bottom - frame.top;
    }
    return CreateWindowExW(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu,
                           hInstance, lpParam);
}

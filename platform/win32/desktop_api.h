// The device services as the program sees them on desktop Windows: the
// declarations of desktop_services.h, and the device's forms of three calls and
// of the entry point put in place of desktop Windows' own by name.
#pragma once

#include "desktop_services.h"

// The device's Unicode entry takes a UTF-16 command line: on desktop Windows
// that entry is called wWinMain (the program is linked with -municode).
#define WinMain wWinMain

// Where the device's form of a call differs from the desktop's, the program
// reaches the layer's version, which keeps the desktop's behaviour for every
// other form.
#define LoadStringW(hInstance, uID, lpBuffer, cchBufferMax) DeviceLoadStringW(hInstance, uID, lpBuffer, cchBufferMax)
#define SetForegroundWindow(hWnd) DeviceSetForegroundWindow(hWnd)
#define CreateWindowExW(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, \
                        hInstance, lpParam)                                                                    \
    DeviceCreateWindowExW(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, \
                          hInstance, lpParam)

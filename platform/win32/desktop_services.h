// The device services on desktop Windows: the toolchain's <windows.h> and
// <commctrl.h>, and the few services of the device that desktop Windows does
// not have, implemented in this folder from what the device documents.
#pragma once

// The device is Unicode-only: TEXT() and the unsuffixed names mean UTF-16.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif

#include <windows.h>
#include <commctrl.h>

// The device's power record and soft-key bar request; desktop Windows has only
// the first twelve bytes of the power record, as SYSTEM_POWER_STATUS.
#include "device_records.h"

extern "C" {

// The device's power status, read from desktop Windows' GetSystemPowerStatus.
// Every read is fresh, so fUpdate has nothing to choose between.
BOOL WINAPI GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate);

// The soft-key bar: a strip laid over the bottom of the owner's client area,
// which keeps its size, with one push button per key of the RCDATA record
// nToolBarId; a key sends WM_COMMAND with its command id to the owner. As on
// a Smartphone, a request with images (nBmpId or cBmpImages not 0) fails.
BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi);

// LoadStringW with the device's extra form: with no buffer the result is a
// read-only pointer to the NUL-terminated string, as an int. Every other form
// is desktop Windows' own.
int WINAPI DeviceLoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// SetForegroundWindow that also takes the device's odd handle (the low bit
// set): bring the window back and reactivate its last active pop-up.
BOOL WINAPI DeviceSetForegroundWindow(HWND hWnd);

// CreateWindowExW with the phone's default size: a top-level window whose
// width is CW_USEDEFAULT gets a client area of the phone's screen (240 by 320
// at 96 DPI, scaled with the system DPI), and an overlapped top-level window
// the desktop's close and minimise boxes (WS_SYSMENU, WS_MINIMIZEBOX). Every
// other request is desktop Windows' own.
HWND WINAPI DeviceCreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                  int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                  LPVOID lpParam);

}  // extern "C"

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

#include <cstddef>

// The device's power record (24 bytes). Desktop Windows has only the first
// twelve bytes of it, as SYSTEM_POWER_STATUS.
typedef struct _SYSTEM_POWER_STATUS_EX {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
} SYSTEM_POWER_STATUS_EX, *PSYSTEM_POWER_STATUS_EX, *LPSYSTEM_POWER_STATUS_EX;
static_assert(sizeof(SYSTEM_POWER_STATUS_EX) == 24, "the device's power record is 24 bytes");
static_assert(offsetof(SYSTEM_POWER_STATUS_EX, BatteryLifePercent) == 2, "power record layout");
static_assert(offsetof(SYSTEM_POWER_STATUS_EX, BackupBatteryFullLifeTime) == 20, "power record layout");

// The Smartphone shell's soft-key bar request.
typedef struct tagSHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;
#if !defined(_WIN64)
// A 32-bit build lays the request out as the 32-bit device does.
static_assert(sizeof(SHMENUBARINFO) == 36, "the device's soft-key bar request is 36 bytes");
#endif

#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

extern "C" {

// The device's power status, read from desktop Windows' GetSystemPowerStatus.
// Every read is fresh, so fUpdate has nothing to choose between.
BOOL WINAPI GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX pSystemPowerStatusEx, BOOL fUpdate);

// The soft-key bar: a strip along the bottom of the owner's window, taken out
// of its client area, with one push button per key of the RCDATA record
// nToolBarId; a key sends WM_COMMAND with its command id to the owner.
BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* pmbi);

// LoadStringW with the device's extra form: with no buffer the result is a
// read-only pointer to the NUL-terminated string, as an int. Every other form
// is desktop Windows' own.
int WINAPI DeviceLoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// SetForegroundWindow that also takes the device's odd handle (the low bit
// set): bring the window back and reactivate its last active pop-up.
BOOL WINAPI DeviceSetForegroundWindow(HWND hWnd);

}  // extern "C"

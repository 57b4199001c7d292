// Records of the phone's own services, laid out as the phone lays them out,
// for the platforms that have to provide those services themselves (the host
// device, desktop Windows). Included once the basic Win32 types exist.
#pragma once

#include <cstddef>
#include <cstdint>

// The power record: 24 bytes.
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
#if UINTPTR_MAX == 0xffffffffu
// A 32-bit build lays the request out as the 32-bit device does.
static_assert(sizeof(SHMENUBARINFO) == 36, "the device's soft-key bar request is 36 bytes");
#endif

#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

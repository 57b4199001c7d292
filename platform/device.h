// The one door from the program to the device services. Everything in estimate/
// and shell/ includes this header and nothing else of the platform's.
#pragma once

#if defined(_WIN32_WCE)
// The device itself: its SDK declares every service, the shell's soft-key
// bar included.
#include <windows.h>
#include <commctrl.h>
#include <aygshell.h>
#elif defined(_WIN32)
// Desktop Windows: the toolchain's own headers, plus a thin layer for what
// the device has and desktop Windows lacks.
#include "win32/desktop_api.h"
#else
// Elsewhere the host device declares them itself, with the device's names,
// types and values, and implements them in platform/host/.
#include "host/win32_api.h"
#endif

// The one door from the program to the device services. Everything in estimate/
// and shell/ includes this header and nothing else of the platform's.
#pragma once

#if defined(_WIN32)
// A real Win32 target: the toolchain's own headers declare the services.
#include <windows.h>
#include <commctrl.h>
#else
// Elsewhere the host device declares them itself, with the device's names,
// types and values, and implements them in platform/host/.
#include "host/win32_api.h"
#endif

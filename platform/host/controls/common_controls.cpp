// Stock drawing objects and the common-controls library's start-up call.
#include "device.h"

HGDIOBJ WINAPI GetStockObject(int i)
{
    // Distinct, stable, non-null values; the screen draws every background
    // the same way, so nothing more is needed of them.
    static int stockObjects[NULL_BRUSH + 1];
    if (i < 0 || i > NULL_BRUSH)
        return NULL;
    return &stockObjects[i];
}

void WINAPI InitCommonControls()
{
    // The controls the program uses are built into the host's window system.
}

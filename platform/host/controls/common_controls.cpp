// Stock drawing objects and the common-controls library's start-up call.
#include "device.h"
#include "host/base/call_record.h"

namespace {
HGDIOBJ ServeGetStockObject(int i)
{
    // Distinct, stable, non-null values; the screen draws every background
    // the same way, so nothing more is needed of them.
    static int stockObjects[NULL_BRUSH + 1];
    if (i < 0 || i > NULL_BRUSH)
        return NULL;
    return &stockObjects[i];
}
}  // namespace

HGDIOBJ WINAPI GetStockObject(int i)
{
    host::ApiCall call("GetStockObject", i);
    return call.Returns(ServeGetStockObject(i));
}

namespace {
void ServeInitCommonControls()
{
    // The controls the program uses are built into the host's window system.
}
}  // namespace

void WINAPI InitCommonControls()
{
    host::ApiCall call("InitCommonControls");
    ServeInitCommonControls();
}

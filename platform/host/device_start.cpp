#include "host/device_start.h"

#include "host/controls/system_classes.h"
#include "host/device/host_device.h"
#include "host/power/power_source.h"
#include "host/windows/message_queue.h"
#include "host/windows/window_manager.h"

namespace host {

void StartDevice()
{
    RegisterSystemClasses(Windows());
}

void ResetDevice()
{
    // Destroyed properly, so that every control lets go of its state.
    for (HWND window : Windows().TopLevelWindows())
        DestroyWindow(window);
    ResetWindows();
    ResetQueue();
    // A source may run on the clock that is replaced next.
    SetPowerSource(nullptr);
    HostDevice& device = Device();
    device.SetClock(std::make_unique<VirtualClock>());
    device.SetEvents(nullptr);
    device.screen = ScreenGeometry{};
    device.failures = InjectedFailures{};
    StartDevice();
}

}  // namespace host

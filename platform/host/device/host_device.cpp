#include "host/device/host_device.h"

#include "host/windows/message_queue.h"
#include "host/power/power_source.h"
#include "host/windows/window_manager.h"

namespace host {

HostDevice& Device()
{
    static HostDevice device;
    return device;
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
}

}  // namespace host

#include "host/run/device_start.h"

#include "host/controls/system_classes.h"
#include "host/device/host_device.h"
#include "host/device/stop_signals.h"
#include "host/power/power_source.h"
#include "host/windows/message_queue.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/window_manager.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace host {

void PrepareProcess()
{
    HoldStopSignals();
    HoldRefreshSignal();
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the lower ones are open.
        int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd)
            close(opened);
    }
}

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

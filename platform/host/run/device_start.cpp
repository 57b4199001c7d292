#include "host/run/device_start.h"

#include "host/controls/system_classes.h"
#include "host/base/phone.h"
#include "host/base/stop_signals.h"
#include "host/power/power_source.h"
#include "host/windows/message_queue.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/window_manager.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace host {

void PrepareProcess()
{
    HoldStopSignals();
    HoldRefreshSignal();
    std::signal(SIGPIPE, SIG_IGN);
    // The three standard descriptors looked at in one call: poll marks one
    // that is not open (POLLNVAL), and waits for nothing with a timeout of 0.
    pollfd standard[] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    if (poll(standard, 3, 0) < 0)
        return;
    for (const pollfd& fd : standard) {
        if (!(fd.revents & POLLNVAL))
            continue;
        // The lowest free number: this one, as the lower ones are open.
        int opened = open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd.fd)
            close(opened);
    }
}

void EndProcess(int status)
{
    // The terminal and the registry are as they were by now: a signal that
    // ends a run by its default action may do so.
    std::fflush(nullptr);
    EndBySignalTaken();
#if defined(__SANITIZE_ADDRESS__)
    std::exit(status);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    std::exit(status);
#endif
#endif
    std::fflush(nullptr);
    _exit(status);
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
    PhoneSettings& device = Phone();
    device.SetClock(std::make_unique<VirtualClock>());
    device.SetEvents(nullptr);
    device.screen = ScreenGeometry{};
    device.failures = InjectedFailures{};
    StartDevice();
}

}  // namespace host

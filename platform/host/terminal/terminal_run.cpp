#include "host/terminal/terminal_run.h"

#include "host/base/file_output.h"
#include "host/run/run_set_up.h"
#include "host/run/power_choice.h"
#include "host/run/run_status.h"
#include "host/terminal/held_standard_error.h"
#include "host/terminal/terminal_events.h"
#include "host/terminal/terminal_screen.h"

#include <memory>
#include <string>

namespace host {

namespace {

int ShowScreen(const Program& program, const DeviceOptions& options, KernelWait& kernel)
{
    // Made first, so that it lets go only after the screen has closed.
    HeldStandardError held;
    Result<std::unique_ptr<TerminalScreen>> opened = TerminalScreen::Open();
    if (!opened) {
        if (opened.Error().stopped)
            return 0;  // the program's own status after a stop signal; no window was made
        WriteToStandardError("pellworth: " + opened.Error().message + "\n");
        return kDeviceErrorStatus;
    }
    std::unique_ptr<TerminalScreen> screen = std::move(*opened);
    RealTimeDevice device = SetUpRealTimeDevice(options);
    TerminalEvents events(kernel, device.clock, *screen, device.simulated);
    return RunProgram(program, events);
}

}  // namespace

int RunTerminal(const Program& program, const DeviceOptions& options)
{
    RunSetUp run(options);
    if (!run.Ready())
        return kDeviceErrorStatus;
    run.TakeRefreshSignal();
    return RunSetUp::EndOfStart(ShowScreen(program, options, run.Kernel()));
}

}  // namespace host

#include "host/status/status_run.h"

#include "host/base/file_output.h"
#include "host/console/console.h"
#include "host/instances/instance_registry.h"
#include "host/instances/status_runs.h"
#include "host/run/run_set_up.h"
#include "host/run/power_choice.h"
#include "host/run/run_status.h"
#include "host/status/status_events.h"

#include <cstring>
#include <unistd.h>

namespace host {

int RunStatusBar(const Program& program, const DeviceOptions& options)
{
    RunSetUp run(options);
    if (!run.Ready())
        return kDeviceErrorStatus;
    run.TakeRefreshSignal();
    // A status bar shows the machine's own battery, not one made up, unless
    // the options ask for the simulated one.
    DeviceOptions device = options;
    if (device.power == DeviceOptions::Power::Default)
        device.power = DeviceOptions::Power::Real;
    RealTimeDevice realTime = SetUpRealTimeDevice(device);
    // So that --device-refresh finds this run by its process, not its name.
    StatusRunRecord record(InstanceRegistry::DefaultFolder());
    if (const Result<void> inPlace = record.InPlace(); !inPlace)
        WriteToStandardError("pellworth: device: --device-refresh cannot reach this run: " + inPlace.Error().message +
                             "\n");
    // A click the bar writes is the Refresh key, as SIGUSR1 is.
    StatusEvents events(run.Kernel(), realTime.clock, options.statusFormat.value_or(StatusFormat::Json),
                        STDOUT_FILENO, STDIN_FILENO, [] { console::PressSoftKey(0); });
    const int exitCode = RunProgram(program, events);
    // A reader that went away is the normal end of a status run; a write
    // that failed otherwise is not, so that a supervisor sees it.
    if (const Result<void> output = events.Output(); !output) {
        WriteToStandardError("pellworth: device: standard output cannot be written (" + output.Error().message +
                             "); the run was ended\n");
        return kOutputErrorStatus;
    }
    return RunSetUp::EndOfStart(exitCode);
}

}  // namespace host

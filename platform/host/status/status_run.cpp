#include "host/status/status_run.h"

#include "host/base/file_output.h"
#include "host/instances/instance_registry.h"
#include "host/instances/status_runs.h"
#include "host/run/run_set_up.h"
#include "host/run/power_choice.h"
#include "host/run/run_status.h"
#include "host/status/status_events.h"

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
    StatusEvents events(run.Kernel(), realTime.clock, options.statusFormat.value_or(StatusFormat::Json),
                        STDOUT_FILENO);
    return RunSetUp::EndOfStart(RunProgram(program, events));
}

}  // namespace host

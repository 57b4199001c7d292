#include "host/run/run_set_up.h"

#include "host/controls/soft_key_bar.h"
#include "host/base/file_output.h"
#include "host/instances/instance_registry.h"
#include "host/run/device_start.h"
#include "host/run/program_run.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/remote_windows.h"

#include <string>

namespace host {

namespace {

// Where this run looks for and publishes running copies. Named by
// --device-registry, it must be usable; a script or status run names none
// and is a device of its own; otherwise it is the user's own, and a run goes
// on alone if that cannot be used. False: the start is refused.
bool OpenRegistry(const DeviceOptions& options)
{
    if (options.registryFolder) {
        const Result<void> opened = OpenCopiesRegistry(*options.registryFolder);
        if (opened)
            return true;
        WriteToStandardError("pellworth: --device-registry: " + opened.Error().message + "\n");
        return false;
    }
    if (options.scriptPath || options.status)
        return true;
    if (const Result<void> opened = OpenCopiesRegistry(InstanceRegistry::DefaultFolder()); !opened)
        WriteToStandardError("pellworth: device: other copies cannot be seen: " + opened.Error().message + "\n");
    return true;
}

}  // namespace

RunSetUp::Started::Started() { StartDevice(); }

RunSetUp::RunSetUp(const DeviceOptions& options)
    : kernel_(std::make_unique<KernelWait>()), ready_(OpenRegistry(options))
{
}

RunSetUp::~RunSetUp()
{
    if (ready_)
        CloseCopiesRegistry();
}

void RunSetUp::TakeRefreshSignal()
{
    kernel_->TakeRefreshSignal([] { PressSoftKey(0); });
}

int RunSetUp::EndOfStart(int exitCode)
{
    SayBroughtToFront("this start ends here");
    return SayWhyNotHandedOver(exitCode);
}

}  // namespace host

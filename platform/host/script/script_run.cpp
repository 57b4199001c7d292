#include "host/script/script_run.h"

#include "host/base/file_output.h"
#include "host/base/phone.h"
#include "host/power/power_source.h"
#include "host/run/run_set_up.h"
#include "host/run/power_choice.h"
#include "host/run/run_status.h"
#include "host/script/device_script.h"
#include "host/script/script_file.h"
#include "host/script/script_player.h"

#include <memory>
#include <string>
#include <string_view>

namespace host {

namespace {

bool ScriptSetsPower(const DeviceScript& script)
{
    if (script.startReading)
        return true;
    for (const ScriptEvent& event : script.events)
        if (event.kind == ScriptEvent::Kind::Power)
            return true;
    return false;
}

// The script, read and parsed whole before the device starts: a bad one is
// refused before anything runs, its failure's message saying why; a stop
// signal that came while it was read fails as stopped.
Result<DeviceScript> LoadScript(const std::string& path)
{
    Result<std::string> bytes = ReadScriptFile(path);
    if (!bytes)
        return bytes.Error();
    Result<DeviceScript> parsed = ParseDeviceScript(std::string_view(*bytes));
    if (!parsed)
        return Fail("device script " + (path == "-" ? std::string("from standard input") : path) + ": " +
                    parsed.Error().message);
    return parsed;
}

// The exit status of a script that cannot be played: 2, said on standard
// error; 0 for a stop signal that came while it was read (asked to stop
// before anything ran: nothing to end).
int RefusedScript(const Failure& failure)
{
    if (failure.stopped)
        return 0;
    WriteToStandardError("pellworth: " + failure.message + "\n");
    return kDeviceErrorStatus;
}

int Play(const Program& program, const DeviceOptions& options, DeviceScript script, KernelWait& kernel)
{
    PhoneSettings& device = Phone();
    auto clock = std::make_unique<VirtualClock>();
    VirtualClock& virtualClock = *clock;
    device.SetClock(std::move(clock));

    // A script that sets the power reading owns it; otherwise the reading
    // comes from the named source, or says "cannot tell".
    FixedPowerReading* fixed = nullptr;
    if (ScriptSetsPower(script) || options.power == DeviceOptions::Power::Default) {
        auto reading = std::make_unique<FixedPowerReading>();
        if (script.startReading)
            reading->Set(script.startReading->first, script.startReading->second);
        fixed = reading.get();
        SetPowerSource(std::move(reading));
    } else {
        SetPowerSource(ChosenPowerSource(options, virtualClock));
    }
    device.failures.softKeyBar = script.failSoftKeys || options.failSoftKeys;
    device.failures.editControl = script.failView || options.failView;
    device.failures.windowClass = script.failClass || options.failClass;
    device.failures.mainWindow = script.failWindow || options.failWindow;

    ScriptPlayer player(std::move(script), virtualClock, fixed, kernel, StandardOutput());
    const int exitCode = RunProgram(program, player);
    if (player.ProgramEnded()) {
        WriteToStandardError("pellworth: device: the program did not end after the script asked it to close\n");
        return kDeviceErrorStatus;
    }
    if (Result<void> output = player.Output(); !output) {
        std::string message =
            "pellworth: device: standard output cannot be written (" + output.Error().message + "); the run was ended";
        if (auto line = player.UnplayedLine())
            message += " before line " + std::to_string(*line) + " of the script";
        WriteToStandardError(message + "\n");
        return kOutputErrorStatus;
    }
    if (HandOverFailed())
        return SayWhyNotHandedOver(exitCode);
    if (HandedOver())
        SayBroughtToFront("the rest of the script was not played");
    else if (auto line = player.UnplayedLine())
        WriteToStandardError("pellworth: device: the program ended before line " + std::to_string(*line) +
                             " of the script; the rest was not played\n");
    return exitCode;
}

}  // namespace

int RunScript(const Program& program, const DeviceOptions& options)
{
    // SIGUSR1, held since the start, is Refresh where a person sees the
    // window; a script plays alone, so here it means nothing at all: it stays
    // held, and one that comes is never taken in.
    Result<DeviceScript> loaded = LoadScript(*options.scriptPath);
    if (!loaded)
        return RefusedScript(loaded.Error());
    RunSetUp run(options);
    if (!run.Ready())
        return kDeviceErrorStatus;
    return Play(program, options, std::move(*loaded), run.Kernel());
}

}  // namespace host

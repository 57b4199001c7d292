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

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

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
// refused before anything runs. Otherwise the exit status: 2 for a script
// that cannot be played, 0 for a stop signal that came while it was read.
std::variant<DeviceScript, int> LoadScript(const std::string& path)
{
    auto bytes = ReadScriptFile(path);
    if (auto* error = std::get_if<ScriptFileError>(&bytes)) {
        WriteToStandardError("pellworth: " + error->message + "\n");
        return kDeviceErrorStatus;
    }
    if (std::holds_alternative<ScriptFileStopped>(bytes))
        return 0;  // asked to stop before anything ran: nothing to end
    auto parsed = ParseDeviceScript(std::string_view(std::get<std::string>(bytes)));
    if (auto* error = std::get_if<ScriptError>(&parsed)) {
        WriteToStandardError("pellworth: device script " +
                             (path == "-" ? std::string("from standard input") : path) + ": " +
                             FormatScriptError(*error) + "\n");
        return kDeviceErrorStatus;
    }
    return std::move(std::get<DeviceScript>(parsed));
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
    int exitCode = 0;
    try {
        exitCode = RunProgram(program, player);
    } catch (const ScriptPlayer::ProgramDidNotEnd&) {
        WriteToStandardError("pellworth: device: the program did not end after the script asked it to close\n");
        return kDeviceErrorStatus;
    }
    if (auto error = player.OutputError()) {
        std::string message = "pellworth: device: standard output cannot be written (" +
                              std::string(*error ? std::strerror(*error) : "no reason given") + "); the run was ended";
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
    auto loaded = LoadScript(*options.scriptPath);
    if (auto* status = std::get_if<int>(&loaded))
        return *status;
    RunSetUp run(options);
    if (!run.Ready())
        return kDeviceErrorStatus;
    return Play(program, options, std::move(std::get<DeviceScript>(loaded)), run.Kernel());
}

}  // namespace host

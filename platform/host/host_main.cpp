// The host device's start-up code: reads the device options, sets the device
// up (its clock, power source, copies' registry and where it waits), loads
// the program's resources and calls WinMain, whose result is the exit code.
#include "device.h"
#include "host/controls/soft_key_bar.h"
#include "host/device/file_descriptor.h"
#include "host/device/file_output.h"
#include "host/device/host_device.h"
#include "host/device_options.h"
#include "host/device_start.h"
#include "host/instances/instance_registry.h"
#include "host/instances/status_runs.h"
#include "host/power/default_power_source.h"
#include "host/power/power_source.h"
#include "host/power/simulated_battery.h"
#include "host/power/sysfs_power_source.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/resources/resource_file.h"
#include "host/script/device_script.h"
#include "host/script/script_file.h"
#include "host/script/script_player.h"
#include "host/status/status_events.h"
#include "host/terminal/terminal_events.h"
#include "host/terminal/terminal_screen.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/real_time_events.h"
#include "host/windows/remote_windows.h"

#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <cerrno>

namespace {

constexpr int kDeviceErrorStatus = 2;
// The run was ended because its output could not be written.
constexpr int kOutputErrorStatus = 3;
// A running copy was found but did not answer: nothing runs, nothing came
// to the front.
constexpr int kNoAnswerStatus = 4;
// --device-refresh found no status-bar run to ask.
constexpr int kNothingRefreshedStatus = 1;
// Where each logged-in user's runtime folder is, for --device-all-users.
constexpr const char* kUsersRuntimeRoot = "/run/user";

// Each message in one write, so that it stays whole where standard error is
// shared.
void Tell(std::string_view message) { host::StandardError().Write(message); }

// A start that found a copy running says so; `rest` says what became of it.
void TellOfHandOver(std::string_view rest)
{
    if (auto copy = host::CopyAskedToFront())
        Tell("pellworth: device: brought the running copy (process " + std::to_string(*copy) + ") to the front; " +
             std::string(rest) + "\n");
}

// Said once, at the start: a power-supply folder that was asked for, and
// gives no reading, would otherwise show only as "cannot tell".
void TellOfPowerSupplyFolder(const host::DeviceOptions& options)
{
    bool named = options.power == host::DeviceOptions::Power::Real ||
                 options.sysfsRoot != std::filesystem::path(host::kSystemPowerSupplyRoot);
    if (!named)
        return;
    if (auto problem = host::SysfsPowerSource::Problem(options.sysfsRoot))
        Tell("pellworth: device: the power-supply folder " + options.sysfsRoot.string() + " " + *problem + "\n");
}

std::unique_ptr<host::PowerSource> ChosenPowerSource(const host::DeviceOptions& options, const host::DeviceClock& clock)
{
    TellOfPowerSupplyFolder(options);
    switch (options.power) {
    case host::DeviceOptions::Power::Real:
        return std::make_unique<host::SysfsPowerSource>(options.sysfsRoot);
    case host::DeviceOptions::Power::Simulated:
        return std::make_unique<host::SimulatedBattery>(clock);
    case host::DeviceOptions::Power::Default:
        break;
    }
    return host::MakeDefaultPowerSource(clock, options.sysfsRoot);
}

bool ScriptSetsPower(const host::DeviceScript& script)
{
    if (script.startReading)
        return true;
    for (const host::ScriptEvent& event : script.events)
        if (event.kind == host::ScriptEvent::Kind::Power)
            return true;
    return false;
}

// Runs the program with the device waiting on `events` whenever it is idle.
// A start whose look-up found a copy that ended before it answered starts
// again, as if it had not found it: it created nothing meanwhile.
int RunWith(host::EventSource& events, HINSTANCE instance)
{
    host::Device().SetEvents(&events);
    // The program takes no command line (the options are the device's).
    WCHAR commandLine[] = TEXT("");
    int exitCode = 0;
    for (int start = 0; start < 3; ++start) {
        exitCode = WinMain(instance, NULL, commandLine, SW_SHOW);
        std::optional<host::HandOverAttempt> handOver = host::LastHandOver();
        if (!handOver || handOver->atCreation ||
            handOver->outcome.result != host::InstanceRegistry::HandOver::Result::Gone)
            break;
        Tell("pellworth: device: the running copy (process " + std::to_string(handOver->pid) +
             ") ended before it answered; this start runs in its place\n");
        host::StartAgain();
    }
    host::Device().SetEvents(nullptr);
    return exitCode;
}

// A start that found a running copy that never answered says so, naming it,
// and ends with kNoAnswerStatus; nothing else happened. Nothing is said and
// the status is left as it was otherwise.
int TellOfFailedHandOver(int exitCode)
{
    std::optional<host::HandOverAttempt> handOver = host::LastHandOver();
    if (!handOver || handOver->outcome)
        return exitCode;
    const std::string copy = "the running copy (process " + std::to_string(handOver->pid) + ")";
    const int error = handOver->outcome.error;
    std::string what;
    if (handOver->outcome.result == host::InstanceRegistry::HandOver::Result::Gone)
        what = copy + " ended before it answered, each time this start looked";
    else if (error)
        what = copy + " cannot be reached (" + std::strerror(error) + ")";
    else
        what = copy + " did not answer within " +
               std::to_string(host::InstanceRegistry::kRequestPatience.count() / 1000) + " s (it may be stopped)";
    Tell("pellworth: device: " + what + "; this start ends here without running\n");
    return kNoAnswerStatus;
}

// The script, read and parsed whole before the device starts: a bad one is
// refused before anything runs. Otherwise the exit status: 2 for a script
// that cannot be played, 0 for a stop signal that came while it was read.
std::variant<host::DeviceScript, int> LoadScript(const std::string& path)
{
    auto bytes = host::ReadScriptFile(path);
    if (auto* error = std::get_if<host::ScriptFileError>(&bytes)) {
        Tell("pellworth: " + error->message + "\n");
        return kDeviceErrorStatus;
    }
    if (std::holds_alternative<host::ScriptFileStopped>(bytes))
        return 0;  // asked to stop before anything ran: nothing to end
    auto parsed = host::ParseDeviceScript(std::string_view(std::get<std::string>(bytes)));
    if (auto* error = std::get_if<host::ScriptError>(&parsed)) {
        Tell("pellworth: device script " + (path == "-" ? std::string("from standard input") : path) + ": " +
             host::FormatScriptError(*error) + "\n");
        return kDeviceErrorStatus;
    }
    return std::move(std::get<host::DeviceScript>(parsed));
}

int RunScript(HINSTANCE instance, host::DeviceOptions& options, host::DeviceScript script, host::KernelWait& kernel)
{
    host::HostDevice& device = host::Device();
    auto clock = std::make_unique<host::VirtualClock>();
    host::VirtualClock& virtualClock = *clock;
    device.SetClock(std::move(clock));

    // A script that sets the power reading owns it; otherwise the reading
    // comes from the named source, or says "cannot tell".
    host::FixedPowerReading* fixed = nullptr;
    if (ScriptSetsPower(script) || options.power == host::DeviceOptions::Power::Default) {
        auto reading = std::make_unique<host::FixedPowerReading>();
        if (script.startReading)
            reading->Set(script.startReading->first, script.startReading->second);
        fixed = reading.get();
        host::SetPowerSource(std::move(reading));
    } else {
        host::SetPowerSource(ChosenPowerSource(options, virtualClock));
    }
    device.failures.softKeyBar = script.failSoftKeys || options.failSoftKeys;
    device.failures.editControl = script.failView || options.failView;
    device.failures.windowClass = script.failClass || options.failClass;
    device.failures.mainWindow = script.failWindow || options.failWindow;

    host::ScriptPlayer player(std::move(script), virtualClock, fixed, kernel, host::StandardOutput());
    int exitCode = RunWith(player, instance);
    if (auto error = player.OutputError()) {
        std::string message = "pellworth: device: standard output cannot be written (" +
                              std::string(*error ? std::strerror(*error) : "no reason given") + "); the run was ended";
        if (auto line = player.UnplayedLine())
            message += " before line " + std::to_string(*line) + " of the script";
        Tell(message + "\n");
        return kOutputErrorStatus;
    }
    if (host::LastHandOver() && !host::CopyAskedToFront())
        return TellOfFailedHandOver(exitCode);
    if (host::CopyAskedToFront())
        TellOfHandOver("the rest of the script was not played");
    else if (auto line = player.UnplayedLine())
        Tell("pellworth: device: the program ended before line " + std::to_string(*line) +
             " of the script; the rest was not played\n");
    return exitCode;
}

// The device on the kernel's monotonic clock (sped up as asked), with the
// power source the options name.
struct RealTimeDevice {
    host::MonotonicClock& clock;
    host::SimulatedBattery* simulated;  // the battery a person can move, if simulated
};

RealTimeDevice SetUpRealTimeDevice(const host::DeviceOptions& options)
{
    host::HostDevice& device = host::Device();
    device.failures.softKeyBar = options.failSoftKeys;
    device.failures.editControl = options.failView;
    device.failures.windowClass = options.failClass;
    device.failures.mainWindow = options.failWindow;
    auto clock = std::make_unique<host::MonotonicClock>(options.speed);
    host::MonotonicClock& monotonic = *clock;
    device.SetClock(std::move(clock));
    std::unique_ptr<host::PowerSource> power = ChosenPowerSource(options, monotonic);
    auto* simulated = dynamic_cast<host::SimulatedBattery*>(power.get());
    host::SetPowerSource(std::move(power));
    return RealTimeDevice{monotonic, simulated};
}

// Waits as `inner` does, and says once, when the program first goes idle
// (so not when a start hands over), that nobody can see it.
class UnseenRunNotice final : public host::EventSource {
public:
    explicit UnseenRunNotice(host::EventSource& inner) : inner_(inner) {}
    void Wait(std::optional<uint64_t> deadlineMs) override
    {
        if (!told_) {
            told_ = true;
            Tell("pellworth: device: no terminal and no script, so the program runs unseen (process " +
                 std::to_string(getpid()) +
                 ") until it is stopped; run it in a terminal to see it, play a script with "
                 "--device-script FILE, or print lines for a status bar with --device-status\n");
        }
        inner_.Wait(deadlineMs);
    }

private:
    host::EventSource& inner_;
    bool told_ = false;
};

int RunHeadless(HINSTANCE instance, host::DeviceOptions& options, host::KernelWait& kernel)
{
    RealTimeDevice device = SetUpRealTimeDevice(options);
    host::RealTimeEvents events(kernel, device.clock);
    UnseenRunNotice notice(events);
    return RunWith(notice, instance);
}

// A status bar shows the machine's own battery, not one made up, unless the
// options ask for the simulated one.
int RunForStatusBar(HINSTANCE instance, host::DeviceOptions& options, host::KernelWait& kernel)
{
    host::DeviceOptions device = options;
    if (device.power == host::DeviceOptions::Power::Default)
        device.power = host::DeviceOptions::Power::Real;
    RealTimeDevice realTime = SetUpRealTimeDevice(device);
    // So that --device-refresh finds this run by its process, not its name.
    host::StatusRunRecord record(host::InstanceRegistry::DefaultFolder());
    if (!record.Problem().empty())
        Tell("pellworth: device: --device-refresh cannot reach this run: " + record.Problem() + "\n");
    host::StatusEvents events(kernel, realTime.clock, options.statusFormat.value_or(host::StatusFormat::Json),
                              STDOUT_FILENO);
    return RunWith(events, instance);
}

// What the device says on standard error while the phone's screen is up
// would be drawn over at once, and gone with the screen: where standard
// error is a terminal, it is held in memory meanwhile and said, in order,
// once the screen has closed.
class StandardErrorHeld {
public:
    StandardErrorHeld()
    {
        if (!isatty(STDERR_FILENO))
            return;
        host::FileDescriptor held(memfd_create("pellworth-messages", MFD_CLOEXEC));
        saved_ = host::FileDescriptor(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
        if (!held || !saved_ || dup2(held.Get(), STDERR_FILENO) < 0)
            saved_ = host::FileDescriptor();
    }
    ~StandardErrorHeld()
    {
        if (!saved_)
            return;
        std::string messages;
        char chunk[4096];
        ssize_t got;
        lseek(STDERR_FILENO, 0, SEEK_SET);
        while ((got = read(STDERR_FILENO, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                messages.append(chunk, static_cast<size_t>(got));
        dup2(saved_.Get(), STDERR_FILENO);
        host::StandardError().Write(messages);
    }
    StandardErrorHeld(const StandardErrorHeld&) = delete;
    StandardErrorHeld& operator=(const StandardErrorHeld&) = delete;

private:
    host::FileDescriptor saved_;
};

int RunInTerminal(HINSTANCE instance, host::DeviceOptions& options, host::KernelWait& kernel)
{
    // Made first, so that it lets go only after the screen has closed.
    StandardErrorHeld held;
    std::unique_ptr<host::TerminalScreen> screen;
    try {
        screen = std::make_unique<host::TerminalScreen>();
    } catch (const host::TerminalError& error) {
        Tell(std::string("pellworth: ") + error.what() + "\n");
        return kDeviceErrorStatus;
    }
    RealTimeDevice device = SetUpRealTimeDevice(options);
    host::TerminalEvents events(kernel, device.clock, *screen, device.simulated);
    return RunWith(events, instance);
}

// --device-refresh: a Refresh asked of the status-bar runs, and a word of how
// many were reached.
int RefreshStatusRuns(const host::DeviceOptions& options)
{
    if (options.allUsers && geteuid() != 0) {
        Tell("pellworth: --device-all-users needs root, to reach other users' runs\n");
        return kDeviceErrorStatus;
    }
    const std::filesystem::path folder = host::InstanceRegistry::DefaultFolder();
    host::RefreshOutcome outcome = options.allUsers ? host::RefreshEveryUsersStatusRuns(kUsersRuntimeRoot)
                                                    : host::RefreshStatusRuns(folder);
    for (const std::string& problem : outcome.problems)
        Tell("pellworth: cannot look for status-bar runs: " + problem + "\n");
    if (outcome.reached.empty()) {
        Tell(std::string("pellworth: no status-bar run ") +
             (options.allUsers ? "of any user was found in " + std::string(kUsersRuntimeRoot)
                               : "of this user was found in " + folder.string()) +
             "; nothing was refreshed\n");
        return kNothingRefreshedStatus;
    }
    const size_t count = outcome.reached.size();
    // Appended piece by piece: GCC 12 at -O3 with _FORTIFY_SOURCE takes a
    // chain of operator+ on literals for an overlapping copy (-Wrestrict).
    std::string line = "pellworth: asked ";
    line += std::to_string(count);
    line += count == 1 ? " status-bar run for a Refresh (process" : " status-bar runs for a Refresh (processes";
    for (pid_t pid : outcome.reached) {
        line += ' ';
        line += std::to_string(pid);
    }
    host::StandardOutput().Write(line + ")\n");
    return 0;
}

// Where this run looks for and publishes running copies. Named by
// --device-registry, it must be usable; a script or status run names none
// and is a device of its own; otherwise it is the user's own, and a run goes
// on alone if that cannot be used. False: the start is refused.
bool OpenRegistry(const host::DeviceOptions& options)
{
    std::string problem;
    if (options.registryFolder) {
        if (host::OpenCopiesRegistry(*options.registryFolder, &problem))
            return true;
        Tell("pellworth: --device-registry: " + problem + "\n");
        return false;
    }
    if (options.scriptPath || options.status)
        return true;
    if (!host::OpenCopiesRegistry(host::InstanceRegistry::DefaultFolder(), &problem))
        Tell("pellworth: device: other copies cannot be seen: " + problem + "\n");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // First of all, so that no stop signal finds the process unprepared.
    host::PrepareProcess();
    auto parsed = host::ParseDeviceOptions(argc, argv);
    if (auto* error = std::get_if<host::OptionsError>(&parsed)) {
        Tell("pellworth: " + error->message + "\nTry 'pellworth --help'.\n");
        return kDeviceErrorStatus;
    }
    host::DeviceOptions options = std::move(std::get<host::DeviceOptions>(parsed));
    // SIGUSR1, held since the start, is Refresh where a person sees the
    // window; a script plays alone, so there it means nothing at all.
    if (options.scriptPath) {
        std::signal(SIGUSR1, SIG_IGN);
        sigset_t refresh;
        sigemptyset(&refresh);
        sigaddset(&refresh, SIGUSR1);
        sigprocmask(SIG_UNBLOCK, &refresh, nullptr);
    }
    if (options.help) {
        host::StandardOutput().Write(host::DeviceOptionsHelp());
        return 0;
    }
    if (options.version) {
        host::StandardOutput().Write(host::DeviceVersionLine());
        return 0;
    }

    if (options.refresh)
        return RefreshStatusRuns(options);

    HINSTANCE instance = nullptr;
    try {
        instance = host::LoadModule(host::ProgramImage());
    } catch (const host::ResourceFormatError& error) {
        Tell(std::string("pellworth: the program's resources are damaged: ") + error.what() + "\n");
        return kDeviceErrorStatus;
    }
    std::optional<host::DeviceScript> script;
    if (options.scriptPath) {
        auto loaded = LoadScript(*options.scriptPath);
        if (auto* status = std::get_if<int>(&loaded))
            return *status;
        script = std::move(std::get<host::DeviceScript>(loaded));
    }

    host::StartDevice();
    host::KernelWait kernel;
    if (!OpenRegistry(options))
        return kDeviceErrorStatus;
    if (!script)
        kernel.TakeRefreshSignal([] { host::PressSoftKey(0); });

    // A script plays headless; a status bar gets lines; a person at a
    // terminal gets the phone's screen; otherwise the program runs unseen
    // until it is stopped.
    int exitCode = 0;
    if (script)
        exitCode = RunScript(instance, options, std::move(*script), kernel);
    else if (options.status)
        exitCode = RunForStatusBar(instance, options, kernel);
    else if (isatty(STDOUT_FILENO) && isatty(STDIN_FILENO))
        exitCode = RunInTerminal(instance, options, kernel);
    else
        exitCode = RunHeadless(instance, options, kernel);
    if (!script) {
        TellOfHandOver("this start ends here");
        exitCode = TellOfFailedHandOver(exitCode);
    }
    host::CloseCopiesRegistry();
    return exitCode;
}

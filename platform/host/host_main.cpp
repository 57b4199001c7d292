// The host device's start-up: reads the device options, loads the program's
// module and hands the run over to one front-end, whose status is the exit
// status. What a run shares (starting the device, its registry, its power
// source, its exit statuses) is in run/.
#include "device.h"
#include "host/base/file_output.h"
#include "host/options/device_options.h"
#include "host/options/options_help.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/resources/resource_file.h"
#include "host/run/device_start.h"
#include "host/run/program_run.h"
#include "host/run/run_status.h"
#include "host/script/script_run.h"
#include "host/status/status_refresh.h"
#include "host/status/status_run.h"
#include "host/terminal/terminal_run.h"
#include "host/unseen/unseen_run.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// --help and --version: the text, and 0; or, where standard output cannot
// take it (a full disk, a closed output), a message and the status of an
// output that cannot be written, so that a caller never takes a lost text for
// a printed one.
int PrintAndEnd(std::string_view text)
{
    const host::Result<void> written = host::StandardOutput().Write(text);
    if (written || written.Error().stopped)
        return 0;
    host::WriteToStandardError("pellworth: standard output cannot be written (" + written.Error().message + ")\n");
    return host::kOutputErrorStatus;
}

int Run(int argc, char** argv)
{
    host::Result<host::DeviceOptions> parsed = host::ParseDeviceOptions(argc, argv);
    if (!parsed) {
        host::WriteToStandardError("pellworth: " + parsed.Error().message + "\nTry 'pellworth --help'.\n");
        return host::kDeviceErrorStatus;
    }
    const host::DeviceOptions options = *std::move(parsed);
    if (options.help)
        return PrintAndEnd(host::DeviceOptionsHelp());
    if (options.version)
        return PrintAndEnd(host::DeviceVersionLine());
    if (options.refresh)
        return host::RunRefresh(options);

    const host::Result<HINSTANCE> module = host::LoadModule(host::ProgramImage());
    if (!module) {
        host::WriteToStandardError("pellworth: the program's resources are damaged: " + module.Error().message + "\n");
        return host::kDeviceErrorStatus;
    }
    const host::Program program{*module, &WinMain};

    // A script plays headless; a status bar gets lines; a person at a
    // terminal gets the phone's screen; otherwise the program runs unseen
    // until it is stopped.
    if (options.scriptPath)
        return host::RunScript(program, options);
    if (options.status)
        return host::RunStatusBar(program, options);
    if (isatty(STDOUT_FILENO) && isatty(STDIN_FILENO))
        return host::RunTerminal(program, options);
    return host::RunUnseen(program, options);
}

}  // namespace

int main(int argc, char** argv)
{
    // First of all, so that no stop signal finds the process unprepared.
    host::PrepareProcess();
    host::EndProcess(Run(argc, argv));
}

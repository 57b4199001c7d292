#include "host/status/status_refresh.h"

#include "host/base/file_output.h"
#include "host/instances/instance_registry.h"
#include "host/instances/status_runs.h"
#include "host/run/run_status.h"
#include "host/text/shown_text.h"

#include <cstring>
#include <string>
#include <unistd.h>

namespace host {

namespace {

// Where each logged-in user's runtime folder is, for --device-all-users.
constexpr const char* kUsersRuntimeRoot = "/run/user";

}  // namespace

int RunRefresh(const DeviceOptions& options)
{
    if (options.allUsers && geteuid() != 0) {
        WriteToStandardError("pellworth: --device-all-users needs root, to reach other users' runs\n");
        return kDeviceErrorStatus;
    }
    const std::filesystem::path folder = InstanceRegistry::DefaultFolder();
    RefreshOutcome outcome =
        options.allUsers ? RefreshEveryUsersStatusRuns(kUsersRuntimeRoot) : RefreshStatusRuns(folder);
    for (const std::string& problem : outcome.problems)
        WriteToStandardError("pellworth: cannot look for status-bar runs: " + problem + "\n");
    if (outcome.reached.empty()) {
        WriteToStandardError(std::string("pellworth: no status-bar run ") +
                             (options.allUsers ? "of any user was found in " + std::string(kUsersRuntimeRoot)
                                               : "of this user was found in " + ShownText(folder.native())) +
                             "; nothing was refreshed\n");
        // A rule run on every charger event (udev) finds none whenever no
        // bar runs: that is no failure of the rule.
        return options.allUsers ? 0 : kNothingRefreshedStatus;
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
    line += ")\n";
    const Result<void> written = StandardOutput().Write(line);
    if (written || written.Error().stopped)
        return 0;
    // The runs were asked, but whoever started this cannot be told so.
    WriteToStandardError("pellworth: standard output cannot be written (" + written.Error().message + ")\n");
    return kOutputErrorStatus;
}

}  // namespace host

/*
 * Sets up a run and its real-time event source, then runs the program with that source wrapped in
 * one that prints a single notice at the first wait. A set-up that is not ready ends with
 * kDeviceErrorStatus before any of the device is made.
 */
#include "host/unseen/unseen_run.h"

#include "host/base/event_source.h"
#include "host/base/file_output.h"
#include "host/console/console.h"
#include "host/run/run_set_up.h"
#include "host/run/power_choice.h"
#include "host/run/run_status.h"

#include <string>
#include <unistd.h>

namespace host {

namespace {

// Waits as `inner` does, and says once, when the program first goes idle
// (so not when a start hands over), that nobody can see it.
class UnseenRunNotice final : public EventSource {
public:
    explicit UnseenRunNotice(EventSource& inner) : inner_(inner) {}
    void Wait(std::optional<uint64_t> deadlineMs) override
    {
        if (!told_) {
            // Set before the write, so later waits go straight on to `inner_`.
            told_ = true;
            WriteToStandardError("pellworth: device: no terminal and no script, so the program runs unseen (process " +
                                 std::to_string(getpid()) +
                                 ") until it is stopped; run it in a terminal to see it, play a script with "
                                 "--device-script FILE, or print lines for a status bar with --device-status\n");
        }
        inner_.Wait(deadlineMs);
    }

private:
    // Not owned: the wrapped source must outlive the notice, as `events` does in RunUnseen by
    // being declared before it.
    EventSource& inner_;
    bool told_ = false;
};

}  // namespace

int RunUnseen(const Program& program, const DeviceOptions& options)
{
    RunSetUp run(options);
    if (!run.Ready())
        return kDeviceErrorStatus;
    run.TakeRefreshSignal();
    RealTimeDevice device = SetUpRealTimeDevice(options);
    console::RealTimeEvents events(run.Kernel(), device.clock);
    UnseenRunNotice notice(events);
    return RunSetUp::EndOfStart(RunProgram(program, notice));
}

}  // namespace host

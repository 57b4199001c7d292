#include "host/run/program_run.h"

#include "host/base/file_output.h"
#include "host/base/phone.h"
#include "host/instances/instance_registry.h"
#include "host/run/run_status.h"
#include "host/windows/remote_windows.h"

#include <cstring>
#include <optional>
#include <string>

namespace host {

namespace {

// The device's events are the front-end's only while the program runs, also
// when a run is abandoned by an exception.
class ScopedEventSource {
public:
    explicit ScopedEventSource(EventSource& events) { Phone().SetEvents(&events); }
    ~ScopedEventSource() { Phone().SetEvents(nullptr); }
    ScopedEventSource(const ScopedEventSource&) = delete;
    ScopedEventSource& operator=(const ScopedEventSource&) = delete;
};

}  // namespace

int RunProgram(const Program& program, EventSource& events)
{
    ScopedEventSource inUse(events);
    // The program takes no command line (the options are the device's).
    WCHAR commandLine[] = TEXT("");
    constexpr int kStarts = 3;
    int exitCode = 0;
    for (int start = 1;; ++start) {
        exitCode = program.entry(program.instance, NULL, commandLine, SW_SHOW);
        std::optional<HandOverAttempt> handOver = LastHandOver();
        if (!handOver || handOver->atCreation || handOver->outcome.result != InstanceRegistry::HandOver::Result::Gone)
            break;
        // The last one's hand-over is kept, for the end of the start to say
        // that it never ran.
        if (start == kStarts)
            break;
        WriteToStandardError("pellworth: device: the running copy (process " + std::to_string(handOver->pid) +
                             ") ended before it answered; this start runs in its place\n");
        StartAgain();
    }
    return exitCode;
}

bool HandedOver() { return CopyAskedToFront().has_value(); }

bool HandOverFailed() { return LastHandOver() && !CopyAskedToFront(); }

void SayBroughtToFront(std::string_view rest)
{
    if (auto copy = CopyAskedToFront())
        WriteToStandardError("pellworth: device: brought the running copy (process " + std::to_string(*copy) +
                             ") to the front; " + std::string(rest) + "\n");
}

int SayWhyNotHandedOver(int exitCode)
{
    std::optional<HandOverAttempt> handOver = LastHandOver();
    if (!handOver || handOver->outcome)
        return exitCode;
    const std::string copy = "the running copy (process " + std::to_string(handOver->pid) + ")";
    if (handOver->outcome.result == InstanceRegistry::HandOver::Result::Stopped) {
        // Stopped as any run is, in order: the status a stop gives.
        WriteToStandardError("pellworth: device: a stop signal came before " + copy +
                             " answered; this start ends here without running\n");
        return exitCode;
    }
    const int error = handOver->outcome.error;
    std::string what;
    if (handOver->outcome.result == InstanceRegistry::HandOver::Result::Gone)
        what = copy + " ended before it answered, each time this start looked";
    else if (error)
        what = copy + " cannot be reached (" + std::strerror(error) + ")";
    else
        what = copy + " did not answer within " +
               std::to_string(InstanceRegistry::kRequestPatience.count() / 1000) + " s (it may be stopped)";
    WriteToStandardError("pellworth: device: " + what + "; this start ends here without running\n");
    return kNoAnswerStatus;
}

}  // namespace host

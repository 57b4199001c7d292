// A front-end for desktop status bars: the program runs headless on the real
// clock and a line goes to standard output at start and whenever the report
// view's text changes. A closed standard output (the bar went away) asks the
// main window to close, noticed in the same kernel wait that sleeps until the
// next minute; so does an output that cannot be written at all, at once.
// SIGUSR1 (Refresh) is the kernel wait's, as in every run a person sees.
#pragma once

#include "host/base/device_clock.h"
#include "host/base/event_source.h"
#include "host/base/file_output.h"
#include "host/status/status_line.h"
#include "host/console/console.h"

#include <string>

namespace host {

class StatusEvents final : public EventSource {
public:
    // A write to a closed output fails rather than killing the process: the
    // start-up ignores SIGPIPE.
    StatusEvents(KernelWait& kernel, const MonotonicClock& clock, StatusFormat format, int outputFd);

    void Wait(std::optional<uint64_t> deadlineMs) override;

private:
    void WriteLineIfChanged();
    void OutputGone();
    void AnswerMessageBox();

    KernelWait& kernel_;
    const MonotonicClock& clock_;
    StatusFormat format_;
    int outputFd_;
    FileOutput output_;
    const bool watchOutput_;  // a pipe or socket, whose reader's going shows in poll
    bool outputOpen_ = true;
    bool lineWritten_ = false;
    // Kept from line to line, so that a tick allocates nothing once they have
    // grown to a report's size.
    std::u16string viewText_;
    std::u16string shownText_;
    std::string line_;
};

}  // namespace host

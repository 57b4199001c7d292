// A front-end for desktop status bars: the program runs headless on the real
// clock and a line goes to standard output at start and whenever the report
// view's text changes. A closed standard output (the bar went away) asks the
// main window to close, noticed in the same kernel wait that sleeps until the
// next minute (a datagram socket's peer, which no wait shows, is looked for
// each second); so does an output that cannot be written at all, at once.
// SIGUSR1 (Refresh) is the kernel wait's, as in every run a person sees; a
// click that the bar writes to standard input (or to the output's socket)
// presses Refresh too.
#pragma once

#include "host/base/device_clock.h"
#include "host/base/event_source.h"
#include "host/base/file_output.h"
#include "host/console/console.h"
#include "host/status/status_clicks.h"
#include "host/status/status_line.h"
#include "host/status/status_output.h"

#include <functional>
#include <optional>
#include <string>

namespace host {

class StatusEvents final : public EventSource {
public:
    // A write to a closed output fails rather than killing the process: the
    // start-up ignores SIGPIPE.
    // `click` is called for each click read on `inputFd` or the output.
    StatusEvents(KernelWait& kernel, const MonotonicClock& clock, StatusFormat format, int outputFd, int inputFd,
                 std::function<void()> click);

    void Wait(std::optional<uint64_t> deadlineMs) override;

    // Fails where a write failed for another reason than the reader's going
    // (a full disk, an output never open for writing).
    Result<void> Output() const { return outputFailure_ ? Result<void>(*outputFailure_) : Result<void>(); }

private:
    void WriteLineIfChanged();
    void OutputGone();
    void AnswerMessageBox();

    KernelWait& kernel_;
    const MonotonicClock& clock_;
    StatusFormat format_;
    int outputFd_;
    FileOutput output_;
    const OutputKind outputKind_;
    const bool watchOutput_;  // a pipe or stream socket, whose reader's going shows in poll
    DatagramPeer datagramPeer_;
    std::function<void()> click_;
    ClickWatch clicks_;
    bool outputOpen_ = true;
    std::optional<Failure> outputFailure_;
    bool lineWritten_ = false;
    // Kept from line to line, so that a tick allocates nothing once they have
    // grown to a report's size.
    std::u16string viewText_;
    std::u16string shownText_;
    std::string line_;
    std::string shownLine_;
};

}  // namespace host

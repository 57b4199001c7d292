#include "host/status/status_events.h"

#include "host/base/file_output.h"
#include "host/console/console.h"
#include "host/power/power_source.h"
#include "host/text/text_codec.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Only a pipe's or a socket's reader can go away, and only theirs shows in
// poll; a file or a terminal stays writable and would wake the wait at once.
bool OutputCanClose(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

bool ReaderGone(int fd)
{
    pollfd output{fd, 0, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace

StatusEvents::StatusEvents(KernelWait& kernel, const MonotonicClock& clock, StatusFormat format, int outputFd)
    : kernel_(kernel), clock_(clock), format_(format), outputFd_(outputFd), output_(outputFd),
      watchOutput_(OutputCanClose(outputFd))
{
}

void StatusEvents::Wait(std::optional<uint64_t> deadlineMs)
{
    // Nobody is there to press OK: a box is said on standard error and
    // dismissed, as the program's error path expects.
    if (console::OpenMessageBox()) {
        AnswerMessageBox();
        return;
    }
    // The program is idle: its view holds what it last wrote.
    const bool wasOpen = outputOpen_;
    WriteLineIfChanged();
    if (wasOpen && !outputOpen_)
        return;  // the close just asked for is the program's to handle now, not at the next minute

    // Only the reader's going wakes the wait: a socket's peer may also write
    // to it (a click) or shut down its own writing (as a terminal
    // multiplexer does for its status jobs) and still be reading.
    const int watched = outputFd_;
    const size_t count = watchOutput_ ? 1 : 0;
    for (int fd : console::Wait(kernel_, console::RealTimeUntil(clock_, deadlineMs),
                                std::span<const int>(&watched, count), console::Watch::HangUp)) {
        if (fd == outputFd_ && ReaderGone(outputFd_))
            OutputGone();
    }
}

void StatusEvents::WriteLineIfChanged()
{
    if (!outputOpen_)
        return;
    console::ReadReportView(viewText_);
    if (lineWritten_ && viewText_ == shownText_)
        return;
    shownText_ = viewText_;
    lineWritten_ = true;

    // The device's own last reading says whether "cannot tell" means that
    // the machine has no battery.
    const std::optional<PowerReading>& reading = CachedPowerReading();
    const bool noBattery = reading && reading->batteryFlag == BATTERY_FLAG_NO_BATTERY;
    FormatStatusLine(format_, viewText_, line_, noBattery ? CannotTell::NoBattery : CannotTell::Unknown);
    if (!output_.Write(line_))
        OutputGone();
}

void StatusEvents::OutputGone()
{
    outputOpen_ = false;
    console::Close();
}

void StatusEvents::AnswerMessageBox()
{
    const std::optional<console::MessageBoxShown> box = console::OpenMessageBox();
    StandardError().Write("pellworth: device: the program showed a message box: " + JsonString(box->caption) + ": " +
                          JsonString(box->text) + "\n");
    console::DismissMessageBox();
}

}  // namespace host

#include "host/status/status_events.h"

#include "host/base/file_output.h"
#include "host/console/console.h"
#include "host/power/power_source.h"
#include "host/text/text_codec.h"

#include <unistd.h>

namespace host {

namespace {

// A datagram socket's peer is looked for this often.
constexpr std::chrono::microseconds kDatagramLook = std::chrono::seconds(1);

// The device's own last reading, as the line says it where the report cannot.
DeviceReading ReadingOfTheDevice()
{
    DeviceReading device;
    const std::optional<PowerReading>& reading = CachedPowerReading();
    if (!reading)
        return device;
    device.taken = true;
    device.line = reading->acLineStatus == AC_LINE_ONLINE    ? DeviceReading::Line::Charger
                  : reading->acLineStatus == AC_LINE_OFFLINE ? DeviceReading::Line::Battery
                                                             : DeviceReading::Line::Unknown;
    if (reading->batteryLifePercent <= 100)
        device.level = reading->batteryLifePercent;
    device.noBattery = reading->batteryFlag == BATTERY_FLAG_NO_BATTERY;
    return device;
}

}  // namespace

StatusEvents::StatusEvents(KernelWait& kernel, const MonotonicClock& clock, StatusFormat format, int outputFd,
                           int inputFd, std::function<void()> click)
    : kernel_(kernel), clock_(clock), format_(format), outputFd_(outputFd), output_(outputFd),
      outputKind_(KindOf(outputFd)),
      watchOutput_(outputKind_ == OutputKind::Pipe || outputKind_ == OutputKind::StreamSocket),
      datagramPeer_(outputFd), click_(std::move(click)), clicks_(inputFd, outputFd, outputKind_)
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

    std::optional<std::chrono::microseconds> timeout = console::RealTimeUntil(clock_, deadlineMs);
    const bool lookForPeer = outputOpen_ && outputKind_ == OutputKind::DatagramSocket;
    if (lookForPeer && (!timeout || *timeout > kDatagramLook))
        timeout = kDatagramLook;

    if (clicks_.Active()) {
        const int watched = clicks_.Fd();
        if (!console::Wait(kernel_, timeout, std::span<const int>(&watched, 1), console::Watch::Readable).empty()) {
            const ClickWatch::Seen seen = clicks_.Take();
            for (int i = 0; i < seen.clicks; i++)
                click_();
            if (seen.readerGone)
                OutputGone();
        }
    } else {
        // Only the reader's going wakes the wait: a socket's peer may also
        // write to it or shut down its own writing (as a terminal multiplexer
        // does for its status jobs) and still be reading.
        const int watched = outputFd_;
        const size_t count = watchOutput_ && outputOpen_ ? 1 : 0;
        for (int fd : console::Wait(kernel_, timeout, std::span<const int>(&watched, count), console::Watch::HangUp)) {
            if (fd == outputFd_ && ReaderGone(outputFd_))
                OutputGone();
        }
    }
    if (lookForPeer && outputOpen_ && datagramPeer_.Gone())
        OutputGone();
}

void StatusEvents::WriteLineIfChanged()
{
    if (!outputOpen_)
        return;
    console::ReadReportView(viewText_);
    FormatStatusLine(format_, viewText_, line_, ReadingOfTheDevice());
    // A new report is a line, even where its text is the last one's; so is
    // a new reading where the line says it (at 100%, say).
    if (lineWritten_ && viewText_ == shownText_ && line_ == shownLine_)
        return;
    shownText_ = viewText_;
    shownLine_ = line_;
    lineWritten_ = true;
    const Result<void> written = output_.Write(line_);
    if (written)
        return;
    if (!written.Error().stopped && !ReaderWentAway(written.Error().error))
        outputFailure_ = written.Error();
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
    WriteToStandardError("pellworth: device: the program showed a message box: " + JsonString(box->caption) + ": " +
                          JsonString(box->text) + "\n");
    console::DismissMessageBox();
}

}  // namespace host

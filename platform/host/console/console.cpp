/*
 * Forwards front-end calls to the message queue, the controls, the window manager and the kernel
 * wait, turning their types into the plain ones a front-end knows. Keys and characters are posted,
 * while the calls that read ask for the state as it stands. The three screen calls share one
 * painter: Screen paints, DamagedRows tells what differs, and ScreenPresented settles it once the
 * rows are shown.
 */
#include "host/console/console.h"

#include "host/controls/message_box.h"
#include "host/controls/phone_painter.h"
#include "host/controls/report_view.h"
#include "host/controls/soft_key_bar.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/message_queue.h"
#include "host/windows/real_time_events.h"
#include "host/windows/remote_activations.h"
#include "host/windows/window_manager.h"

namespace host::console {

// The host:: is needed: without it the name would find this very function, which would call itself
// without end.
void PressSoftKey(int index) { host::PressSoftKey(index); }

void PressKey(UINT virtualKey) { PostKeyDown(virtualKey); }

void Type(char32_t character)
{
    if (character >= 0x10000) {
        // For U+1F600, c is 0xF600: its top bits, 0x3D, give 0xD83D and its low ten, 0x200, give
        // 0xDE00. The high unit must be posted first.
        const char32_t c = character - 0x10000;
        PostCharacter(static_cast<char16_t>(0xD800 + (c >> 10)));
        PostCharacter(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        PostCharacter(static_cast<char16_t>(character));
    }
}

void Type(std::u16string_view units)
{
    for (char16_t unit : units)
        PostCharacter(unit);
}

void ChangeInLine(std::function<void()> change) { PostInputChange(std::move(change)); }

void Close() { AskMainWindowToClose(); }

void EndProgram() { Queue().PostQuit(0); }

std::vector<int> Wait(KernelWait& kernel, std::optional<std::chrono::microseconds> timeout,
                      std::span<const int> watched, Watch watch, int writable)
{
    return kernel.Wait(timeout, watched,
                       watch == Watch::HangUp ? KernelWait::Watch::HangUp : KernelWait::Watch::Readable, writable);
}

bool Ending(const KernelWait& kernel) { return kernel.StopTaken(); }

std::optional<std::chrono::microseconds> RealTimeUntil(const MonotonicClock& clock,
                                                       std::optional<uint64_t> deadlineMs)
{
    return host::RealTimeUntil(clock, deadlineMs);
}

bool ProgramIdle() { return Queue().Idle(); }

std::optional<uint64_t> NextTimerDue() { return Queue().NextTimerDue(); }

void RealTimeEvents::Wait(std::optional<uint64_t> deadlineMs)
{
    kernel_.Wait(host::RealTimeUntil(clock_, deadlineMs));
}

namespace {

MessageBoxShown Shown(const MessageBoxInfo& box)
{
    return MessageBoxShown{box.caption, box.text, MessageBoxIconKind(box.type)};
}

}  // namespace

std::optional<MessageBoxShown> OpenMessageBox()
{
    // Caption and text are copied into the result, so they outlast the box.
    if (const MessageBoxInfo* box = host::OpenMessageBox())
        return Shown(*box);
    return std::nullopt;
}

void DismissMessageBox() { host::DismissMessageBox(); }

void WatchMessageBoxes(std::function<void(const MessageBoxShown&)> watcher)
{
    // An empty watcher must not reach the lambda below: wrapped, it would look like a real
    // observer and throw when the next box opened.
    if (!watcher) {
        SetMessageBoxObserver(nullptr);
        return;
    }
    SetMessageBoxObserver([watcher = std::move(watcher)](const MessageBoxInfo& box) { watcher(Shown(box)); });
}

bool ReadReportView(std::u16string& text) { return host::ReadReportView(text); }

uint64_t Activations() { return Windows().activations; }

uint64_t RemoteActivationCount() { return host::RemoteActivationCount(); }

namespace {

// The phone's one screen, painted from call to call into the surface it
// keeps.
PhonePainter& Painter()
{
    // Made at the first call and kept, since damage is reckoned against what this same painter
    // drew before.
    static PhonePainter painter;
    return painter;
}

}  // namespace

const CellPicture& Screen(bool unicode) { return Painter().Paint(PictureOptions{unicode}); }

const std::vector<CellSpan>& DamagedRows() { return Painter().DamagedRows(); }

void ScreenPresented() { Painter().Presented(); }

}  // namespace host::console

#include "host/terminal/terminal_events.h"

#include "host/controls/soft_key_bar.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/message_queue.h"
#include "host/windows/real_time_events.h"
#include "host/windows/window_manager.h"

namespace host {

TerminalEvents::TerminalEvents(KernelWait& kernel, const MonotonicClock& clock, TerminalScreen& screen,
                               SimulatedBattery* simulated)
    : kernel_(kernel), clock_(clock), screen_(screen), simulated_(simulated)
{
}

std::string TerminalEvents::StatusLine() const
{
    PowerSource* power = CurrentPowerSource();
    std::string line = power ? power->Describe() : "no power source";
    if (simulated_)
        line += " | F5 charger, F6/F7 level -/+";
    return line + " | F1 Refresh, Esc quit";
}

void TerminalEvents::Draw()
{
    // A window brought to the front is drawn afresh, changed or not.
    bool repaint = Windows().activations != activationsShown_;
    activationsShown_ = Windows().activations;
    screen_.Show(PaintPhone(PictureOptions{StatusLine(), screen_.Unicode()}), repaint);
}

void TerminalEvents::Wait(std::optional<uint64_t> deadlineMs)
{
    // Called only when the program has nothing left to do: the moment to
    // bring the screen up to date, then sleep.
    Draw();
    int input = screen_.InputFd();
    kernel_.Wait(RealTimeUntil(clock_, deadlineMs), std::span<const int>(&input, 1));
    // Read whether or not poll saw the terminal: a resize interrupts the wait
    // and arrives as a key.
    for (const TerminalKey& key : screen_.ReadKeys())
        Handle(key);
}

void TerminalEvents::Handle(const TerminalKey& key)
{
    using Kind = TerminalKey::Kind;
    switch (key.kind) {
    case Kind::Character:
        if (key.character >= 0x10000) {
            char32_t c = key.character - 0x10000;
            PostCharacter(static_cast<char16_t>(0xD800 + (c >> 10)));
            PostCharacter(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            PostCharacter(static_cast<char16_t>(key.character));
        }
        break;
    case Kind::SoftLeft: PressSoftKey(0); break;
    case Kind::SoftRight: PressSoftKey(1); break;
    case Kind::Close: AskMainWindowToClose(); break;
    case Kind::Enter: PostKeyDown(VK_RETURN); break;
    case Kind::Backspace: PostKeyDown(VK_BACK); break;
    case Kind::Delete: PostKeyDown(VK_DELETE); break;
    case Kind::Left: PostKeyDown(VK_LEFT); break;
    case Kind::Right: PostKeyDown(VK_RIGHT); break;
    case Kind::Up: PostKeyDown(VK_UP); break;
    case Kind::Down: PostKeyDown(VK_DOWN); break;
    case Kind::Home: PostKeyDown(VK_HOME); break;
    case Kind::End: PostKeyDown(VK_END); break;
    case Kind::PageUp: PostKeyDown(VK_PRIOR); break;
    case Kind::PageDown: PostKeyDown(VK_NEXT); break;
    case Kind::Charger:
        if (simulated_)
            simulated_->SetOnCharger(!simulated_->OnCharger());
        break;
    case Kind::LevelDown:
        if (simulated_)
            simulated_->AdjustLevel(-1);
        break;
    case Kind::LevelUp:
        if (simulated_)
            simulated_->AdjustLevel(+1);
        break;
    case Kind::Resize:
        break;  // the next drawing repaints everything
    }
}

}  // namespace host

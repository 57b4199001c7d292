#include "host/terminal/terminal_events.h"

#include "host/controls/soft_key_bar.h"
#include "host/windows/kernel_wait.h"
#include "host/windows/message_queue.h"
#include "host/windows/real_time_events.h"
#include "host/windows/remote_windows.h"
#include "host/windows/window_manager.h"

#include <algorithm>

namespace host {

TerminalEvents::TerminalEvents(KernelWait& kernel, const MonotonicClock& clock, TerminalScreen& screen,
                               SimulatedBattery* simulated)
    : kernel_(kernel), clock_(clock), screen_(screen), simulated_(simulated)
{
}

namespace {

// Long enough to be seen by someone who looked away to start the program.
constexpr std::chrono::seconds kLitFor{3};
constexpr const char* kBroughtForward = "brought forward by a second start";

}  // namespace

void TerminalEvents::Draw(RealTime now)
{
    WindowManager& windows = Windows();
    if (RemoteActivations() != requestsShown_) {
        requestsShown_ = RemoteActivations();
        litUntil_ = now + kLitFor;
    }
    if (litUntil_ && now >= *litUntil_)
        litUntil_.reset();
    // A window brought to the front is drawn afresh, changed or not.
    bool repaint = windows.activations != activationsShown_;
    activationsShown_ = windows.activations;

    PowerSource* power = CurrentPowerSource();
    TerminalText& text = text_;
    text.power = power ? power->Describe() : "no power source";
    text.batteryKeys = simulated_ != nullptr;
    text.unicode = screen_.Unicode();
    text.lit = litUntil_.has_value();
    text.notice = text.lit ? kBroughtForward : "";
    const PhonePicture& phone = phone_.Paint(PictureOptions{screen_.Unicode()});
    screen_.Show(layout_.LayOut(phone, text, screen_.Size()), repaint);
}

void TerminalEvents::Wait(std::optional<uint64_t> deadlineMs)
{
    // Called only when the program has nothing left to do: the moment to
    // bring the screen up to date, then sleep.
    RealTime now = std::chrono::steady_clock::now();
    Draw(now);
    std::optional<std::chrono::milliseconds> timeout = RealTimeUntil(clock_, deadlineMs);
    if (litUntil_) {
        // Rounded up, so the wait does not end just before the light goes out.
        auto lit = std::chrono::ceil<std::chrono::milliseconds>(*litUntil_ - now);
        timeout = timeout ? std::min(*timeout, lit) : lit;
    }
    const int watched[] = {screen_.InputFd(), screen_.ResizeFd()};
    // Only what the wait saw is read: a wait that timed out (a tick) reads
    // nothing, and a resize is a descriptor of its own, not a key.
    for (int fd : kernel_.Wait(timeout, watched)) {
        if (fd == screen_.ResizeFd())
            screen_.TakeResize();
        else
            for (const TerminalKey& key : screen_.ReadKeys())
                Handle(key);
    }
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

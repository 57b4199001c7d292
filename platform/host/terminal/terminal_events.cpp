#include "host/terminal/terminal_events.h"


#include <algorithm>

namespace host {

TerminalEvents::TerminalEvents(KernelWait& kernel, const MonotonicClock& clock, TerminalScreen& screen,
                               SimulatedBattery* simulated)
    : kernel_(kernel), clock_(clock), screen_(screen), simulated_(simulated)
{
}

namespace {

// Long enough to be seen by someone who looked away to start the program.
constexpr std::chrono::seconds kHighlightFor{3};
constexpr const char* kBroughtForward = "brought forward by a second start";

}  // namespace

void TerminalEvents::Draw(RealTime now)
{
    if (console::RemoteActivationCount() != requestsShown_) {
        requestsShown_ = console::RemoteActivationCount();
        highlightUntil_ = now + kHighlightFor;
    }
    if (highlightUntil_ && now >= *highlightUntil_)
        highlightUntil_.reset();
    // A window brought to the front is drawn afresh, changed or not.
    bool repaint = console::Activations() != activationsShown_;
    activationsShown_ = console::Activations();

    PowerSource* power = CurrentPowerSource();
    TerminalLines& text = text_;
    if (power)
        power->DescribeInto(text.power);
    else
        text.power = "no power source";
    text.batteryKeys = simulated_ != nullptr;
    text.unicode = screen_.Unicode();
    text.highlight = highlightUntil_.has_value();
    text.notice = text.highlight ? kBroughtForward : "";
    // The phone painted where its windows were invalidated, and the
    // terminal's rows presented where the device marked them damaged (all
    // of them where the terminal's own parts were drawn again).
    const CellPicture& phone = console::Screen(screen_.Unicode());
    const std::vector<CellSpan>& damaged = console::DamagedRows();
    const CellPicture& terminal = layout_.LayOut(phone, text, screen_.Size(), &damaged);
    ownPartsWaiting_ = ownPartsWaiting_ || layout_.DrewOwnParts();
    powerLineWaiting_ = powerLineWaiting_ || layout_.DrewPowerLine();
    layout_.RowsToPresent(damaged, ownPartsWaiting_, rows_, powerLineWaiting_);
    if (screen_.Show(terminal, repaint, &rows_)) {
        console::ScreenPresented();
        ownPartsWaiting_ = false;
        powerLineWaiting_ = false;
    }
}

void TerminalEvents::Wait(std::optional<uint64_t> deadlineMs)
{
    // Called only when the program has nothing left to do: the moment to
    // bring the screen up to date, then sleep.
    RealTime now = std::chrono::steady_clock::now();
    Draw(now);
    std::optional<std::chrono::microseconds> timeout = console::RealTimeUntil(clock_, deadlineMs);
    auto until = [&](RealTime then) {
        // Rounded up, so the wait does not end just before then.
        auto left = std::max(std::chrono::ceil<std::chrono::microseconds>(then - now), std::chrono::microseconds(0));
        timeout = timeout ? std::min(*timeout, left) : left;
    };
    if (highlightUntil_)
        until(*highlightUntil_);
    if (keysSince_)
        until(*keysSince_ + kEscapeDelay);
    // The terminal's signals, its input while it has any, and the output
    // on its way to it: the pipe while some may be left in it, or the
    // terminal itself, for room.
    const TerminalOutput::Watched output = screen_.OutputWatch();
    int watched[3] = {};
    size_t count = 0;
    if (!screen_.InputEnded())
        watched[count++] = screen_.InputFd();
    watched[count++] = screen_.SignalFd();
    if (output.fd >= 0 && !output.forRoom)
        watched[count++] = output.fd;
    std::vector<int> ready = console::Wait(kernel_, timeout, std::span<const int>(watched, count),
                                           console::Watch::Readable, output.forRoom ? output.fd : -1);

    keys_.clear();
    const bool inputEnded = screen_.InputEnded();
    for (int fd : ready) {
        if (fd == output.fd)
            screen_.OutputReady();
        else if (fd == screen_.SignalFd())
            screen_.HandleSignals(console::Ending(kernel_));
        else if (fd == screen_.InputFd())
            screen_.ReadKeys(keys_);
    }
    if (!inputEnded && screen_.InputEnded())
        console::Close();  // nobody is at the terminal any more
    // A sequence begun waits kEscapeDelay for the rest, from its last byte.
    now = std::chrono::steady_clock::now();
    bool input = std::find(ready.begin(), ready.end(), screen_.InputFd()) != ready.end();
    if (!screen_.KeysPending())
        keysSince_.reset();
    else if (input)
        keysSince_ = now;
    else if (keysSince_ && now >= *keysSince_ + kEscapeDelay) {
        screen_.ExpireKeys(keys_);
        keysSince_.reset();
    }
    for (const TerminalKey& key : keys_)
        Handle(key);
}

void TerminalEvents::Handle(const TerminalKey& key)
{
    using Kind = TerminalKey::Kind;
    switch (key.kind) {
    case Kind::Character: console::Type(key.character); break;
    case Kind::SoftLeft: console::PressSoftKey(0); break;
    case Kind::SoftRight: console::PressSoftKey(1); break;
    case Kind::Close: console::Close(); break;
    case Kind::Enter: console::PressKey(VK_RETURN); break;
    case Kind::Backspace: console::PressKey(VK_BACK); break;
    case Kind::Delete: console::PressKey(VK_DELETE); break;
    case Kind::Left: console::PressKey(VK_LEFT); break;
    case Kind::Right: console::PressKey(VK_RIGHT); break;
    case Kind::Up: console::PressKey(VK_UP); break;
    case Kind::Down: console::PressKey(VK_DOWN); break;
    case Kind::Home: console::PressKey(VK_HOME); break;
    case Kind::End: console::PressKey(VK_END); break;
    case Kind::PageUp: console::PressKey(VK_PRIOR); break;
    case Kind::PageDown: console::PressKey(VK_NEXT); break;
    // The battery's keys change the device, not the program's input: made
    // in line with the keys before them, so that a Refresh pressed first
    // reads the battery as it was.
    case Kind::Charger:
        if (SimulatedBattery* battery = simulated_)
            console::ChangeInLine([battery] { battery->SetOnCharger(!battery->OnCharger()); });
        break;
    case Kind::LevelDown:
        if (SimulatedBattery* battery = simulated_)
            console::ChangeInLine([battery] { battery->AdjustLevel(-1); });
        break;
    case Kind::LevelUp:
        if (SimulatedBattery* battery = simulated_)
            console::ChangeInLine([battery] { battery->AdjustLevel(+1); });
        break;
    }
}

}  // namespace host

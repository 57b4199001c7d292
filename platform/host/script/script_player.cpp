#include "host/script/script_player.h"

#include "host/console/console.h"
#include "host/text/text_codec.h"

#include <cstring>

namespace host {

namespace {

constexpr uint64_t kMinuteMs = 60000;

}  // namespace

ScriptPlayer::ScriptPlayer(DeviceScript script, VirtualClock& clock, FixedPowerReading* power, KernelWait& kernel,
                           FileOutput& out)
    : script_(std::move(script)), clock_(clock), power_(power), kernel_(kernel), out_(out)
{
    console::WatchMessageBoxes([this](const console::MessageBoxShown& info) {
        // Appended piece by piece: GCC 12 at -O3 takes a chain of operator+ here for an overlapping copy.
        const char* icon = info.icon;
        std::string line = "message-box: {\"caption\":";
        line += JsonString(info.caption);
        line += ",\"text\":";
        line += JsonString(info.text);
        line += ",\"icon\":";
        if (icon) {
            line += '"';
            line += icon;
            line += '"';
        } else {
            line += "null";
        }
        line += '}';
        Emit(line);
    });
}

ScriptPlayer::~ScriptPlayer() { console::WatchMessageBoxes(nullptr); }

std::optional<int> ScriptPlayer::UnplayedLine() const
{
    if (next_ < script_.events.size())
        return script_.events[next_].line;
    return std::nullopt;
}

void ScriptPlayer::Wait(std::optional<uint64_t>)
{
    // A stop signal or another copy's request is taken in at every step.
    console::Wait(kernel_, std::chrono::milliseconds(0));
    if (!console::ProgramIdle())
        return;

    // A box that opened is answered as soon as the program waits on it.
    if (console::OpenMessageBox()) {
        console::DismissMessageBox();
        return;
    }
    if (waitUntilMs_) {
        // The clock stops at each timer's expiry in turn, so that the idle
        // program is handed every one, as the device hands them out; only
        // the end of the wait is not an expiry.
        const std::optional<uint64_t> due = console::NextTimerDue();
        if (due && *due < *waitUntilMs_) {
            clock_.AdvanceTo(*due);
            return;
        }
        clock_.AdvanceTo(*waitUntilMs_);
        waitUntilMs_.reset();
        return;
    }
    if (sleepUntil_) {
        auto now = std::chrono::steady_clock::now();
        if (now < *sleepUntil_) {
            console::Wait(kernel_, std::chrono::duration_cast<std::chrono::milliseconds>(*sleepUntil_ - now) +
                         std::chrono::milliseconds(1));
            return;
        }
        sleepUntil_.reset();
    }
    if (next_ < script_.events.size() && !outputFailure_) {
        Apply(script_.events[next_++]);
        return;
    }
    if (!closeSent_) {
        closeSent_ = true;
        console::Close();
        return;
    }
    // Asked to close and still running with nothing left to do: ended by
    // the device rather than waited on for ever.
    programEnded_ = true;
    console::EndProgram();
}

void ScriptPlayer::Apply(const ScriptEvent& event)
{
    switch (event.kind) {
    case ScriptEvent::Kind::Power:
        if (power_)
            power_->Set(event.acLineStatus, event.batteryLifePercent);
        break;
    case ScriptEvent::Kind::Wait:
        waitUntilMs_ = clock_.NowMs() + uint64_t{event.minutes} * kMinuteMs;
        break;
    case ScriptEvent::Kind::PressLeft:
        console::PressSoftKey(0);
        break;
    case ScriptEvent::Kind::PressRight:
        console::PressSoftKey(1);
        break;
    case ScriptEvent::Kind::Type:
        console::Type(script_.TextOf(event));
        break;
    case ScriptEvent::Kind::Key:
        console::PressKey(event.virtualKey);
        break;
    case ScriptEvent::Kind::Sleep:
        sleepUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(event.sleepMs);
        break;
    case ScriptEvent::Kind::Show:
        Show();
        break;
    case ScriptEvent::Kind::Close:
        closeSent_ = true;
        console::Close();
        break;
    }
}

void ScriptPlayer::Show()
{
    std::u16string text;
    Emit(console::ReadReportView(text) ? JsonString(text) : "null");
}

void ScriptPlayer::Emit(std::string line)
{
    if (outputFailure_ || !out_.Outcome())
        return;
    // One write a line, so that a reader sees each line whole as it comes.
    line += '\n';
    const Result<void> written = out_.Write(line);
    if (written)
        return;
    if (written.Error().stopped) {
        // A stop signal came while the line waited for room: the stop
        // closes the window, as it does between lines.
        closeSent_ = true;
        console::Close();
        return;
    }
    // A report nobody can read is a run nobody sees: end it in order, as a
    // close would, rather than play on and lose the rest.
    outputFailure_ = written.Error();
    closeSent_ = true;
    console::Close();
}

}  // namespace host

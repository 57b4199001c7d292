// Plays a device script against the running program: each event is applied
// when the program is idle, on a virtual clock that moves only when the
// script says minutes pass.
#pragma once

#include "host/base/device_clock.h"
#include "host/base/event_source.h"
#include "host/base/file_output.h"
#include "host/console/console.h"
#include "host/power/power_source.h"
#include "host/script/device_script.h"

#include <chrono>
#include <optional>
#include <string>

namespace host {

class ScriptPlayer final : public EventSource {
public:
    // `power` is the reading the script sets (null when the script sets none).
    ScriptPlayer(DeviceScript script, VirtualClock& clock, FixedPowerReading* power, KernelWait& kernel,
                 FileOutput& out);
    ~ScriptPlayer() override;

    void Wait(std::optional<uint64_t> deadlineMs) override;

    // Whether the program, asked to close, went on running with nothing left
    // to play, and the device ended it (its message loop was told to quit)
    // rather than wait on it for ever: whoever runs the program says so.
    bool ProgramEnded() const { return programEnded_; }

    // The first line not played, if the program ended before the script did.
    std::optional<int> UnplayedLine() const;

    // Ok while every write of the output went; else why the first that
    // failed could not be written (its errno; 0 if the write did not say).
    // The first failed write ends the run: nothing more of the script is
    // played and the main window is asked to close.
    Result<void> Output() const { return outputFailure_ ? Result<void>(*outputFailure_) : Result<void>(); }

private:
    void Apply(const ScriptEvent& event);
    void Show();
    void Emit(std::string line);

    DeviceScript script_;
    VirtualClock& clock_;
    FixedPowerReading* power_;
    KernelWait& kernel_;
    FileOutput& out_;
    size_t next_ = 0;
    std::optional<uint64_t> waitUntilMs_;  // a wait's end on the device clock
    std::optional<std::chrono::steady_clock::time_point> sleepUntil_;
    bool closeSent_ = false;
    bool programEnded_ = false;
    std::optional<Failure> outputFailure_;
};

}  // namespace host

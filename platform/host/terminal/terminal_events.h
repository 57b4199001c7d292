// Interactive use in a terminal: the program's idle time is spent in one
// kernel wait on the terminal, the timer's deadline, the stop signals and the
// copies' registry; each key becomes the device's input, and the screen is
// redrawn when what it shows has changed.
#pragma once

#include "host/device/device_clock.h"
#include "host/device/event_source.h"
#include "host/power/power_source.h"
#include "host/power/simulated_battery.h"
#include "host/terminal/terminal_screen.h"
#include "host/windows/kernel_wait.h"

namespace host {

class TerminalEvents final : public EventSource {
public:
    // `simulated` is the simulated battery the keys F5 to F7 move, or null.
    TerminalEvents(KernelWait& kernel, const MonotonicClock& clock, TerminalScreen& screen, SimulatedBattery* simulated);
    void Wait(std::optional<uint64_t> deadlineMs) override;

private:
    void Draw();
    void Handle(const TerminalKey& key);
    std::string StatusLine() const;

    KernelWait& kernel_;
    const MonotonicClock& clock_;
    TerminalScreen& screen_;
    SimulatedBattery* simulated_;
    uint64_t activationsShown_ = 0;
};

}  // namespace host

// Interactive use in a terminal: the program's idle time is spent in one
// kernel wait on the terminal, the timer's deadline, the stop signals and the
// copies' registry; each key becomes the device's input, and the screen is
// redrawn when what it shows has changed. When another start brings this copy
// to the front, the frame is highlighted for a few seconds, ended by the same wait's
// deadline.
#pragma once

#include "host/base/device_clock.h"
#include "host/base/event_source.h"
#include "host/console/console.h"
#include "host/power/power_source.h"
#include "host/power/simulated_battery.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_screen.h"

#include <chrono>
#include <optional>
#include <vector>

namespace host {

class TerminalEvents final : public EventSource {
public:
    // `simulated` is the simulated battery the keys F5 to F7 move, or null.
    TerminalEvents(KernelWait& kernel, const MonotonicClock& clock, TerminalScreen& screen, SimulatedBattery* simulated);
    void Wait(std::optional<uint64_t> deadlineMs) override;

private:
    using RealTime = std::chrono::steady_clock::time_point;

    void Draw(RealTime now);
    void Handle(const TerminalKey& key);

    KernelWait& kernel_;
    const MonotonicClock& clock_;
    TerminalScreen& screen_;
    SimulatedBattery* simulated_;
    uint64_t activationsShown_ = 0;
    uint64_t requestsShown_ = 0;
    std::optional<RealTime> highlightUntil_;
    // When the last byte of a key sequence not yet ended came.
    std::optional<RealTime> keysSince_;
    std::vector<TerminalKey> keys_;  // kept, with its storage, from wait to wait
    // Kept from one drawing to the next, with their storage.
    TerminalLayout layout_;
    std::vector<CellSpan> rows_;  // the cells of the terminal to present, a span a row
    // The terminal's own parts drawn and not yet presented (while Ctrl-S
    // holds the output).
    bool ownPartsWaiting_ = false;
    bool powerLineWaiting_ = false;  // the power line alone drawn again, not yet presented
    TerminalLines text_;
};

}  // namespace host

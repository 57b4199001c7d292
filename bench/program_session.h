// The program in this process on the host device, as a phone just switched on
// finds it, started as the tests start it (tests/support/program_on_host.h):
// a virtual clock, a fixed power reading, the program's own compiled
// resources loaded and its counters at zero. Put back as it was on
// destruction, so the benchmarks can start the program again and again.
#pragma once

#include "device.h"
#include "host/base/event_source.h"
#include "host/power/power_source.h"
#include "support/program_on_host.h"

#include <string>

namespace bench {

class ProgramSession {
public:
    ProgramSession(BYTE acLineStatus, BYTE batteryLifePercent);

    HINSTANCE Instance() const { return program_.Instance(); }
    void SetReading(BYTE acLineStatus, BYTE batteryLifePercent) { program_.Power().Set(acLineStatus, batteryLifePercent); }

    // Registers the class and creates the main window as WinMain does, then
    // serves its queue, so the first report is in the view. Null on failure.
    HWND OpenMainWindow();

    // Runs WinMain with `events` as the device's idle wait, as start-up does.
    int RunWinMain(host::EventSource& events);

    // The report view's whole text (empty when there is no view).
    static std::u16string ReportText();

private:
    support::ProgramOnHost program_;
};

}  // namespace bench

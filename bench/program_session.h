// The program in this process on the host device, as a phone just switched on
// finds it: a virtual clock, a fixed power reading, the program's own compiled
// resources loaded and its counters at zero. Put back as it was on
// destruction, so the benchmarks can start the program again and again.
#pragma once

#include "device.h"
#include "host/device/event_source.h"
#include "host/power/power_source.h"

#include <string>

namespace bench {

class ProgramSession {
public:
    ProgramSession(BYTE acLineStatus, BYTE batteryLifePercent);
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    HINSTANCE Instance() const { return instance_; }
    void SetReading(BYTE acLineStatus, BYTE batteryLifePercent) { power_->Set(acLineStatus, batteryLifePercent); }

    // Registers the class and creates the main window as WinMain does, then
    // serves its queue, so the first report is in the view. Null on failure.
    HWND OpenMainWindow();

    // Runs WinMain with `events` as the device's idle wait, as start-up does.
    int RunWinMain(host::EventSource& events);

    // The report view's whole text (empty when there is no view).
    static std::u16string ReportText();

private:
    host::FixedPowerReading* power_ = nullptr;
    HINSTANCE instance_ = nullptr;
};

}  // namespace bench

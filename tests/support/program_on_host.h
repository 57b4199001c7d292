// The program in this process, on a host device as a phone just switched on
// finds it: the device reset, a virtual clock (unless the real one is asked
// for), a fixed power reading the caller sets, the program's own compiled
// resources loaded and its globals at zero, since one process runs the
// program again and again. Put back as it was on destruction. The tests'
// fixture (program_in_process.h) and the benchmarks start the program so.
#pragma once

#include "device.h"
#include "estimator.h"
#include "host/base/device_clock.h"
#include "host/base/phone.h"
#include "host/power/power_source.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/run/device_start.h"
#include "report.h"
#include "startup.h"

#include <memory>
#include <optional>

namespace support {

// How the device stands when the program starts.
struct ProgramStart {
    bool virtualClock = true;
    BYTE acLineStatus = AC_LINE_OFFLINE;
    BYTE batteryLifePercent = 40;
    std::optional<host::ScreenGeometry> screen;  // the device's own when unset
};

class ProgramOnHost {
public:
    explicit ProgramOnHost(const ProgramStart& start = {})
    {
        host::ResetDevice();
        if (start.screen)
            host::Phone().screen = *start.screen;
        if (start.virtualClock) {
            auto clock = std::make_unique<host::VirtualClock>();
            clock_ = clock.get();
            host::Phone().SetClock(std::move(clock));
        }
        auto reading = std::make_unique<host::FixedPowerReading>();
        reading->Set(start.acLineStatus, start.batteryLifePercent);
        power_ = reading.get();
        host::SetPowerSource(std::move(reading));
        instance_ = *host::LoadModule(host::ProgramImage());
        ZeroProgramGlobals();
    }
    ~ProgramOnHost()
    {
        host::Phone().SetEvents(nullptr);
        host::ResetDevice();
        host::SetPowerSource(nullptr);
        ZeroProgramGlobals();
    }
    ProgramOnHost(const ProgramOnHost&) = delete;
    ProgramOnHost& operator=(const ProgramOnHost&) = delete;

    host::VirtualClock* Clock() const { return clock_; }  // null on the real clock
    host::FixedPowerReading& Power() const { return *power_; }
    HINSTANCE Instance() const { return instance_; }

    static void ZeroProgramGlobals()
    {
        g_minutesRunning = g_highestLevel = g_chargeRefreshes = 0;
        g_reportView = NULL;
        g_appInstance = NULL;
    }

private:
    host::VirtualClock* clock_ = nullptr;
    host::FixedPowerReading* power_ = nullptr;
    HINSTANCE instance_ = nullptr;
};

}  // namespace support

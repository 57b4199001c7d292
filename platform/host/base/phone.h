// The host device's process-wide settings and parts: its clock, where it
// waits, its screen and the failures a test or a device script injects.
// The device calls (win32_api.h) read them; start-up and tests set them.
// This is the ground floor of the host device: it uses no other wing.
#pragma once

#include "host/base/device_clock.h"
#include "host/base/event_source.h"

#include <memory>

namespace host {

// The phone's screen in character cells: a title line at the top, the
// soft-key bar on the bottom row, the work area in between.
struct ScreenGeometry {
    int columns = 32;
    int rows = 16;
    int titleRows = 1;
    int softKeyRows = 1;
    bool operator==(const ScreenGeometry&) const = default;
};

// Failures that the device can be told to produce, for the program's error
// paths.
struct InjectedFailures {
    bool windowClass = false;  // RegisterClassW fails for the program's classes
    bool mainWindow = false;   // CreateWindowExW fails for the program's top-level windows
    bool softKeyBar = false;   // SHCreateMenuBar fails
    bool editControl = false;  // creating an "edit" window fails
    bool powerStatus = false;  // GetSystemPowerStatusEx fails, leaving its record untouched
};

class PhoneSettings {
public:
    DeviceClock& Clock() { return *clock_; }
    void SetClock(std::unique_ptr<DeviceClock> clock) { clock_ = std::move(clock); }

    // Null: nothing to wait on (a blocking wait would never end), so waits
    // return at once. Not owned.
    EventSource* Events() { return events_; }
    void SetEvents(EventSource* events) { events_ = events; }

    ScreenGeometry screen;
    InjectedFailures failures;

private:
    std::unique_ptr<DeviceClock> clock_ = std::make_unique<VirtualClock>();
    EventSource* events_ = nullptr;
};

PhoneSettings& Phone();

}  // namespace host

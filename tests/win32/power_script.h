// Scripts of power readings and user actions, generated from a seed, that
// the Windows program and the host program both play: the host program reads
// the device-script text, the driver plays the same steps against
// pellworth.exe, changing what Wine reads from the kernel's power-supply
// folder as it goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the power-supply folder holds: a battery at a level (0 to 100) or
// none, and a mains adapter, on or off, or none.
struct PowerSupply {
    std::optional<int> batteryLevel;
    std::optional<bool> mainsOnline;
};

// The reading Wine gives for the folder: with no adapter it takes the
// machine to be on external power, and with no battery the level is unknown.
struct PowerReading {
    int lineStatus;
    int level;
    bool operator==(const PowerReading&) const = default;
};
PowerReading ReadingOf(const PowerSupply& supply);

struct ScriptStep {
    enum class Kind { Power, Wait, PressLeft, PressRight, Type };
    Kind kind;
    PowerSupply supply;  // Power
    int minutes = 0;     // Wait
    std::wstring text;   // Type: letters and spaces only
};

// What the folder may hold over a whole script.
enum class SupplyShape {
    Mixed,      // a battery at any level, the adapter on or off
    NoBattery,  // no battery at all, the adapter on, off or missing
    NoMains,    // a battery, but no adapter
};
std::optional<SupplyShape> ParseSupplyShape(std::string_view name);

struct PowerScript {
    PowerSupply start;
    std::vector<ScriptStep> steps;
};

// The same script for the same shape and seed, on every run of this build.
PowerScript GeneratePowerScript(SupplyShape shape, std::uint32_t seed);

// The script as a device script for the host program: the reading at start,
// then each step followed by "show".
std::string DeviceScriptText(const PowerScript& script);

// One step as its device-script line, for failure messages.
std::string StepLine(const ScriptStep& step);

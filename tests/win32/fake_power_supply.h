// The kernel's power-supply folder as Wine reads it for GetSystemPowerStatus,
// written by the driver into a folder that scripts/test-windows has mounted
// over /sys/class/power_supply: one battery, BAT0, whose charge gives the
// level, and one mains adapter, AC.
#pragma once

#include "power_script.h"

#include <filesystem>
#include <string>

class FakePowerSupply {
public:
    explicit FakePowerSupply(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Makes the folder hold the supply; false, with the reason, if it
    // cannot be written.
    bool Write(const PowerSupply& supply, std::string* problem) const;

private:
    std::filesystem::path folder_;
};

// What this system reports now (GetSystemPowerStatus).
std::optional<PowerReading> SystemReading();

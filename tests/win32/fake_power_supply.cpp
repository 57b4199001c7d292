/*
 * Turns a scripted supply into the small text files of a power-supply folder, and reads back what
 * GetSystemPowerStatus reports. Write treats battery and mains apart: an absent one has its folder
 * removed, a present one has its folder made and its value files overwritten. The helpers return
 * false with the reason in *problem, and the chained conditions stop at the first failure, so
 * files written before it stay.
 */
#include "fake_power_supply.h"

#include <windows.h>

#include <fstream>
#include <system_error>

namespace {

// Wine works in milliwatt-hours: charge (µAh) times voltage (µV), truncated,
// then the level as a share of the full charge. These give exact whole
// percents: a percent is 1000 µAh at 12 V, 12 mWh.
constexpr long long kFullCharge = 100000;
// A level of 37 is written as 37000 µAh, which at 12 V is 444 mWh of 1200, exactly 37 percent
// again.
constexpr long long kChargePerPercent = kFullCharge / 100;
constexpr long long kVoltage = 12000000;

bool WriteValue(const std::filesystem::path& file, const std::string& value, std::string* problem)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << value << '\n';
    // Closing flushes the buffer, so a late write error shows in the stream state tested next, as
    // a failed open does.
    out.close();
    if (!out) {
        *problem = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool Remove(const std::filesystem::path& folder, std::string* problem)
{
    // A folder that is not there is no error, so removing an absent supply again succeeds.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (error) {
        *problem = "cannot remove " + folder.string() + ": " + error.message();
        return false;
    }
    return true;
}

bool Make(const std::filesystem::path& folder, std::string* problem)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        *problem = "cannot make " + folder.string() + ": " + error.message();
        return false;
    }
    return true;
}

}  // namespace

bool FakePowerSupply::Write(const PowerSupply& supply, std::string* problem) const
{
    const std::filesystem::path battery = folder_ / "BAT0", mains = folder_ / "AC";
    if (!supply.batteryLevel) {
        if (!Remove(battery, problem))
            return false;
    } else {
        // With mainsOnline unset there is no adapter, so the battery counts as discharging.
        const bool charging = supply.mainsOnline.value_or(false);
        if (!Make(battery, problem) || !WriteValue(battery / "type", "Battery", problem) ||
            !WriteValue(battery / "present", "1", problem) ||
            !WriteValue(battery / "status", charging ? "Charging" : "Discharging", problem) ||
            !WriteValue(battery / "voltage_now", std::to_string(kVoltage), problem) ||
            !WriteValue(battery / "charge_full", std::to_string(kFullCharge), problem) ||
            !WriteValue(battery / "charge_now", std::to_string(*supply.batteryLevel * kChargePerPercent), problem))
            return false;
    }
    if (!supply.mainsOnline)
        return Remove(mains, problem);
    return Make(mains, problem) && WriteValue(mains / "type", "Mains", problem) &&
           WriteValue(mains / "online", *supply.mainsOnline ? "1" : "0", problem);
}

std::optional<PowerReading> SystemReading()
{
    SYSTEM_POWER_STATUS status{};
    if (!GetSystemPowerStatus(&status))
        return std::nullopt;
    return PowerReading{status.ACLineStatus, status.BatteryLifePercent};
}

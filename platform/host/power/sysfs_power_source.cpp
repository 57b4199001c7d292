#include "host/power/sysfs_power_source.h"

#include "host/power/sysfs_attribute.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace host {

namespace {

namespace fs = std::filesystem;

// Directory entries looked at before sorting: enough for any machine, and a
// folder flooded with entries still answers promptly.
constexpr std::size_t kMaxEntries = 4 * SysfsPowerSource::kMaxSupplies;

// Energies (µWh), charges (µAh), power (µW) and current (µA) beyond this are
// not a phone's or a laptop's: a misreading.
constexpr int64_t kMaxQuantity = 1'000'000'000'000;
constexpr int64_t kMaxSeconds = 0xFFFFFFFE;  // one less than "unknown"
constexpr int64_t kSecondsPerHour = 3600;

enum class LineState { Offline, Online, Unknown };

struct BatteryState {
    std::optional<double> level;  // 0..100, unrounded
    std::string status;
    std::optional<int64_t> energyNow, energyFull, powerDraw;
    std::optional<int64_t> chargeNow, chargeFull, currentDraw;
    std::optional<int64_t> timeToEmpty;
};

struct Survey {
    bool rootListed = false;
    std::vector<LineState> externalSupplies;
    std::vector<BatteryState> batteries;
};

bool IsExternalSupplyType(const std::string& type)
{
    // Older kernels name each kind of USB charger separately (USB_DCP, ...).
    return type == "Mains" || type == "USB" || type == "Wireless" || type.starts_with("USB_");
}

std::optional<double> Ratio(const std::optional<int64_t>& now, const std::optional<int64_t>& full)
{
    if (!now || !full || *full <= 0)
        return std::nullopt;
    // A fresh battery may hold a little more than its rated full charge.
    return std::min(100.0, 100.0 * static_cast<double>(*now) / static_cast<double>(*full));
}

// power_now and current_now carry a sign on some drivers (negative while
// discharging); only the size of the draw matters here.
std::optional<int64_t> ReadDraw(const fs::path& file)
{
    const std::optional<int64_t> value = sysfs::ReadInteger(file, -kMaxQuantity, kMaxQuantity);
    if (!value)
        return std::nullopt;
    return *value < 0 ? -*value : *value;
}

BatteryState ReadBattery(const fs::path& folder)
{
    BatteryState battery;
    battery.status = sysfs::ReadAttribute(folder / "status").value_or("");
    battery.energyNow = sysfs::ReadInteger(folder / "energy_now", 0, kMaxQuantity);
    battery.energyFull = sysfs::ReadInteger(folder / "energy_full", 0, kMaxQuantity);
    battery.powerDraw = ReadDraw(folder / "power_now");
    battery.chargeNow = sysfs::ReadInteger(folder / "charge_now", 0, kMaxQuantity);
    battery.chargeFull = sysfs::ReadInteger(folder / "charge_full", 0, kMaxQuantity);
    battery.currentDraw = ReadDraw(folder / "current_now");
    // Zero seconds left while the machine still runs is no estimate.
    battery.timeToEmpty = sysfs::ReadInteger(folder / "time_to_empty_now", 1, kMaxSeconds);

    if (const auto capacity = sysfs::ReadInteger(folder / "capacity", 0, 100))
        battery.level = static_cast<double>(*capacity);
    else if (const auto byEnergy = Ratio(battery.energyNow, battery.energyFull))
        battery.level = byEnergy;
    else
        battery.level = Ratio(battery.chargeNow, battery.chargeFull);
    return battery;
}

// The supply folders under root, sorted, each followed through its link.
std::vector<fs::path> SupplyFolders(const fs::path& root, bool& listed)
{
    std::error_code error;
    fs::directory_iterator entries(root, error);
    listed = !error;
    std::vector<fs::path> names;
    for (; !error && entries != fs::directory_iterator() && names.size() < kMaxEntries; entries.increment(error))
        names.push_back(entries->path());
    std::sort(names.begin(), names.end());

    std::vector<fs::path> folders;
    for (const fs::path& name : names) {
        if (folders.size() == SysfsPowerSource::kMaxSupplies)
            break;
        std::error_code typeError;
        if (fs::is_directory(name, typeError))
            folders.push_back(name);
    }
    return folders;
}

Survey SurveySupplies(const fs::path& root)
{
    Survey survey;
    for (const fs::path& folder : SupplyFolders(root, survey.rootListed)) {
        const std::optional<std::string> type = sysfs::ReadAttribute(folder / "type");
        if (!type)
            continue;
        // A supply that powers one device (a mouse, a pen, a headset) says
        // nothing about the machine's own power. No scope means System.
        if (sysfs::ReadAttribute(folder / "scope") == "Device")
            continue;

        if (IsExternalSupplyType(*type)) {
            const std::optional<int64_t> online = sysfs::ReadInteger(folder / "online", 0, 2);
            survey.externalSupplies.push_back(!online ? LineState::Unknown
                                              : *online == 0 ? LineState::Offline
                                                             : LineState::Online);
        } else if (*type == "Battery") {
            // Only an explicit 0 means the bay is empty.
            if (sysfs::ReadAttribute(folder / "present") == "0")
                continue;
            survey.batteries.push_back(ReadBattery(folder));
        }
    }
    return survey;
}

BYTE AcLineStatusOf(const std::vector<LineState>& supplies)
{
    if (std::ranges::find(supplies, LineState::Online) != supplies.end())
        return AC_LINE_ONLINE;
    if (supplies.empty() || std::ranges::find(supplies, LineState::Unknown) != supplies.end())
        return AC_LINE_UNKNOWN;
    return AC_LINE_OFFLINE;
}

// One level for all batteries: weighted by how much each holds when that is
// known for every one of them in the same unit, else the plain mean.
BYTE LevelOf(const std::vector<BatteryState>& batteries)
{
    const auto allHave = [&](auto field) {
        return std::ranges::all_of(batteries, [&](const BatteryState& b) { return (b.*field).value_or(0) > 0; });
    };
    const auto weightOf = [&]() -> std::optional<int64_t> BatteryState::* {
        if (allHave(&BatteryState::energyFull))
            return &BatteryState::energyFull;
        if (allHave(&BatteryState::chargeFull))
            return &BatteryState::chargeFull;
        return nullptr;
    }();

    double weighted = 0.0;
    double totalWeight = 0.0;
    for (const BatteryState& battery : batteries) {
        if (!battery.level)
            return BATTERY_PERCENTAGE_UNKNOWN;
        const double weight = weightOf ? static_cast<double>(*(battery.*weightOf)) : 1.0;
        weighted += *battery.level * weight;
        totalWeight += weight;
    }
    return static_cast<BYTE>(std::lround(weighted / totalWeight));
}

// Hours of reserve at the present draw, summed over all batteries, in
// seconds; only when every battery gives both figures.
std::optional<int64_t> SecondsAtDraw(const std::vector<BatteryState>& batteries,
                                     std::optional<int64_t> BatteryState::* reserve,
                                     std::optional<int64_t> BatteryState::* draw)
{
    int64_t totalReserve = 0;
    int64_t totalDraw = 0;
    for (const BatteryState& battery : batteries) {
        if (!(battery.*reserve) || !(battery.*draw))
            return std::nullopt;
        totalReserve += *(battery.*reserve);
        totalDraw += *(battery.*draw);
    }
    if (totalDraw <= 0)
        return std::nullopt;
    return totalReserve * kSecondsPerHour / totalDraw;
}

DWORD AsLifeTime(std::optional<int64_t> seconds)
{
    if (!seconds || *seconds < 0 || *seconds > kMaxSeconds)
        return BATTERY_LIFE_UNKNOWN;
    return static_cast<DWORD>(*seconds);
}

}  // namespace

SysfsPowerSource::SysfsPowerSource(std::filesystem::path root) : root_(std::move(root)) {}

bool SysfsPowerSource::HasSystemBattery(const std::filesystem::path& root)
{
    return !SurveySupplies(root).batteries.empty();
}

std::optional<std::string> SysfsPowerSource::Problem(const std::filesystem::path& root)
{
    std::error_code error;
    fs::directory_iterator entries(root, error);
    if (error)
        return "cannot be read: " + error.message();
    if (SurveySupplies(root).batteries.empty())
        return std::string("holds no battery");
    return std::nullopt;
}

PowerReading SysfsPowerSource::Read()
{
    const Survey survey = SurveySupplies(root_);
    PowerReading reading;
    reading.acLineStatus = AcLineStatusOf(survey.externalSupplies);
    if (survey.batteries.empty()) {
        // An empty class folder says "no battery"; a missing one says nothing.
        reading.batteryFlag = survey.rootListed ? BATTERY_FLAG_NO_BATTERY : BATTERY_FLAG_UNKNOWN;
        return reading;
    }

    const auto& batteries = survey.batteries;
    const auto statusIs = [&](const char* status) {
        return std::ranges::any_of(batteries, [&](const BatteryState& b) { return b.status == status; });
    };
    const bool charging = statusIs("Charging");
    const bool discharging = !charging && statusIs("Discharging");

    reading.batteryLifePercent = LevelOf(batteries);
    reading.batteryFlag = BatteryFlagFor(reading.batteryLifePercent, charging);
    if (discharging) {
        std::optional<int64_t> left;
        if (batteries.size() == 1)
            left = batteries.front().timeToEmpty;
        if (!left)
            left = SecondsAtDraw(batteries, &BatteryState::energyNow, &BatteryState::powerDraw);
        if (!left)
            left = SecondsAtDraw(batteries, &BatteryState::chargeNow, &BatteryState::currentDraw);
        std::optional<int64_t> full = SecondsAtDraw(batteries, &BatteryState::energyFull, &BatteryState::powerDraw);
        if (!full)
            full = SecondsAtDraw(batteries, &BatteryState::chargeFull, &BatteryState::currentDraw);
        reading.batteryLifeTime = AsLifeTime(left);
        reading.batteryFullLifeTime = AsLifeTime(full);
    }
    return reading;
}

std::string SysfsPowerSource::Describe() const
{
    return "real battery (" + root_.string() + ")";
}

}  // namespace host

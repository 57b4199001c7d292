#include "host/power/sysfs_power_source.h"

#include "host/device/file_descriptor.h"
#include "host/device/file_output.h"
#include "host/power/battery_totals.h"
#include "host/power/sysfs_attribute.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMaxQuantity = BatteryTotals::kMaxQuantity;
constexpr int64_t kMaxSeconds = 0xFFFFFFFE;  // one less than "unknown"
// Each entry is at most one battery, so every battery looked at is added up.
static_assert(SysfsPowerSource::kMaxEntries <= BatteryTotals::kMaxBatteries);

enum class LineState { Offline, Online, Unknown };

// The folder as read: the lines as counts (a reading needs no more), the
// batteries added up as they come.
struct Survey {
    bool rootListed = false;
    bool entriesLeftOut = false;
    int online = 0, offline = 0, unknown = 0;
    BatteryTotals batteries;

    void AddLine(LineState state)
    {
        (state == LineState::Online ? online : state == LineState::Offline ? offline : unknown)++;
    }
};

bool IsExternalSupplyType(std::string_view type)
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
std::optional<int64_t> ReadDraw(sysfs::SupplyFolder& folder, std::string_view attribute)
{
    const std::optional<int64_t> value = folder.Integer(attribute, -kMaxQuantity, kMaxQuantity);
    if (!value)
        return std::nullopt;
    return *value < 0 ? -*value : *value;
}

BatteryState ReadBattery(sysfs::SupplyFolder& folder)
{
    BatteryState battery;
    battery.status = folder.Attribute("status").value_or("");
    battery.energyNow = folder.Integer("energy_now", 0, kMaxQuantity);
    battery.energyFull = folder.Integer("energy_full", 0, kMaxQuantity);
    battery.powerDraw = ReadDraw(folder, "power_now");
    battery.chargeNow = folder.Integer("charge_now", 0, kMaxQuantity);
    battery.chargeFull = folder.Integer("charge_full", 0, kMaxQuantity);
    battery.currentDraw = ReadDraw(folder, "current_now");
    // Zero seconds left while the machine still runs is no estimate.
    battery.timeToEmpty = folder.Integer("time_to_empty_now", 1, kMaxSeconds);

    if (const auto capacity = folder.Integer("capacity", 0, 100))
        battery.level = static_cast<double>(*capacity);
    else if (const auto byEnergy = Ratio(battery.energyNow, battery.energyFull))
        battery.level = byEnergy;
    else
        battery.level = Ratio(battery.chargeNow, battery.chargeFull);
    return battery;
}

// One entry of the folder, followed through its link; anything that is not a
// supply's folder adds nothing. False when a battery could not be added.
bool SurveySupply(int rootFd, std::string_view name, Survey& survey)
{
    sysfs::SupplyFolder folder(rootFd, name);
    const std::optional<std::string_view> typeText = folder.Attribute("type");
    if (!typeText)
        return true;
    // Kept: the next attribute read may reuse the space the type is in.
    char typeBuffer[sysfs::kMaxAttributeBytes];
    const std::size_t typeLength = std::min(typeText->size(), sizeof typeBuffer);
    std::copy_n(typeText->data(), typeLength, typeBuffer);
    const std::string_view type(typeBuffer, typeLength);
    // A supply that powers one device (a mouse, a pen, a headset) says
    // nothing about the machine's own power. No scope means System.
    if (folder.Attribute("scope") == "Device")
        return true;

    if (IsExternalSupplyType(type)) {
        const std::optional<int64_t> online = folder.Integer("online", 0, 2);
        survey.AddLine(!online ? LineState::Unknown : *online == 0 ? LineState::Offline : LineState::Online);
    } else if (type == "Battery") {
        // Only an explicit 0 means the bay is empty.
        if (folder.Attribute("present") == "0")
            return true;
        return survey.batteries.Add(ReadBattery(folder));
    }
    return true;
}

// The listing is read as it streams, never held: memory stays the same
// however many entries there are, and time is bounded by the entries looked
// at. Read with getdents64 into a buffer of its own, so a reading allocates
// nothing and makes no call it does not need.
Survey SurveySupplies(const fs::path& root)
{
    Survey survey;
    FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    survey.rootListed = static_cast<bool>(folder);
    if (!folder)
        return survey;
    std::size_t looked = 0;
    alignas(struct dirent64) char listing[8192];
    for (;;) {
        const ssize_t got = ::getdents64(folder.Get(), listing, sizeof listing);
        if (got <= 0)
            return survey;  // the end, or a listing that failed part-way: what was read counts
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(listing + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            if (looked == SysfsPowerSource::kMaxEntries) {
                survey.entriesLeftOut = true;
                return survey;
            }
            looked++;
            // A file, a FIFO or a device is no supply's folder; a link or a
            // folder is looked into.
            const bool maybeFolder = entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
            if (maybeFolder && !SurveySupply(folder.Get(), name, survey)) {
                survey.entriesLeftOut = true;
                return survey;
            }
        }
    }
}

BYTE AcLineStatusOf(const Survey& survey)
{
    if (survey.online > 0)
        return AC_LINE_ONLINE;
    if (survey.offline == 0 || survey.unknown > 0)
        return AC_LINE_UNKNOWN;
    return AC_LINE_OFFLINE;
}

}  // namespace

SysfsPowerSource::Notices SysfsPowerSource::NoticesOnStandardError()
{
    return [](std::string_view message) { StandardError().Write(message); };
}

SysfsPowerSource::SysfsPowerSource(std::filesystem::path root, Notices notices)
    : root_(std::move(root)), notices_(std::move(notices))
{
}

bool SysfsPowerSource::HasSystemBattery(const std::filesystem::path& root)
{
    return !SurveySupplies(root).batteries.Empty();
}

std::optional<std::string> SysfsPowerSource::Problem(const std::filesystem::path& root)
{
    std::error_code error;
    fs::directory_iterator entries(root, error);
    if (error)
        return "cannot be read: " + error.message();
    if (SurveySupplies(root).batteries.Empty())
        return std::string("holds no battery");
    return std::nullopt;
}

PowerReading SysfsPowerSource::Read()
{
    const Survey survey = SurveySupplies(root_);
    if (survey.entriesLeftOut && !toldOfEntriesLeftOut_ && notices_) {
        toldOfEntriesLeftOut_ = true;
        const std::string limit = std::to_string(kMaxEntries);
        notices_("pellworth: device: the power-supply folder " + root_.string() + " holds more than " + limit +
                 " entries; only the first " + limit + " listed are read, the rest are left out of the reading\n");
    }
    PowerReading reading;
    reading.acLineStatus = AcLineStatusOf(survey);
    if (survey.batteries.Empty()) {
        // An empty class folder says "no battery"; a missing one says nothing.
        reading.batteryFlag = survey.rootListed ? BATTERY_FLAG_NO_BATTERY : BATTERY_FLAG_UNKNOWN;
        return reading;
    }
    survey.batteries.FillIn(reading);
    return reading;
}

std::string SysfsPowerSource::Describe() const
{
    return "real battery (" + root_.string() + ")";
}

}  // namespace host

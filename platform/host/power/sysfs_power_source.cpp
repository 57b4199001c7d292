#include "host/power/sysfs_power_source.h"

#include "host/base/file_descriptor.h"
#include "host/base/file_output.h"
#include "host/power/battery_totals.h"
#include "host/power/sysfs_attribute.h"
#include "host/text/shown_text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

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
struct SupplyTally {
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
bool TallySupply(sysfs::SupplyFolder& folder, SupplyTally& tally)
{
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
        tally.AddLine(!online ? LineState::Unknown : *online == 0 ? LineState::Offline : LineState::Online);
    } else if (type == "Battery") {
        // Only an explicit 0 means the bay is empty.
        if (folder.Attribute("present") == "0")
            return true;
        return tally.batteries.Add(ReadBattery(folder));
    }
    return true;
}

// The folder's entries through getdents64, into a buffer of their own, so a
// listing allocates nothing and makes no call it does not need.
class Listing {
public:
    explicit Listing(int folder) : folder_(folder) {}

    // The next entry but "." and "..", or nothing at the end (or where the
    // listing failed part-way: what was read counts).
    const struct dirent64* Next()
    {
        for (;;) {
            if (at_ >= got_) {
                got_ = ::getdents64(folder_, buffer_, sizeof buffer_);
                at_ = 0;
                if (got_ <= 0)
                    return nullptr;
            }
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_ + at_);
            at_ += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                return entry;
        }
    }

private:
    int folder_;
    ssize_t got_ = 0, at_ = 0;
    alignas(struct dirent64) char buffer_[8192];
};

// A file, a FIFO or a device is no supply's folder; a link or a folder is
// looked into.
bool MaybeFolder(const struct dirent64& entry)
{
    return entry.d_type == DT_DIR || entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN;
}

// The listing is read as it streams, never held: memory stays the same
// however many entries there are, and time is bounded by the entries looked
// at. With `hold`, each entry is also kept there with its uevent file open,
// while there are at most SysfsPowerSource::kMaxHeld of them (else `hold`
// ends empty).
SupplyTally TallyListing(int folder, std::vector<sysfs::HeldEntry>* hold)
{
    SupplyTally tally;
    tally.rootListed = true;
    if (hold)
        hold->clear();
    Listing listing(folder);
    std::size_t looked = 0;
    while (const struct dirent64* entry = listing.Next()) {
        if (looked == SysfsPowerSource::kMaxEntries) {
            tally.entriesLeftOut = true;
            break;
        }
        looked++;
        if (hold && looked > SysfsPowerSource::kMaxHeld) {
            hold->clear();
            hold = nullptr;
        }
        FileDescriptor uevent;
        bool added = true;
        if (MaybeFolder(*entry)) {
            sysfs::SupplyFolder supply(folder, entry->d_name, hold ? &uevent : nullptr);
            added = TallySupply(supply, tally);
        }
        if (hold) {
            // The uevent file as it was found, to tell later whether its path
            // still leads to it.
            struct stat found {};
            if (uevent && ::fstat(uevent.Get(), &found) != 0)
                uevent = FileDescriptor();
            hold->push_back(sysfs::HeldEntry{entry->d_name, entry->d_ino, MaybeFolder(*entry), std::move(uevent),
                                             found.st_dev, found.st_ino});
        }
        if (!added) {
            tally.entriesLeftOut = true;
            break;
        }
    }
    if (hold && tally.entriesLeftOut)
        hold->clear();
    return tally;
}

SupplyTally TallySupplies(const fs::path& root)
{
    const FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return SupplyTally{};
    return TallyListing(folder.Get(), nullptr);
}

// Whether the folder lists just the entries held, in their order. An entry
// removed and made again may come back with its old inode number (ext4 gives
// it out again at once), so its kind is compared too.
bool ListsAsHeld(int folder, const std::vector<sysfs::HeldEntry>& held)
{
    Listing listing(folder);
    std::size_t i = 0;
    for (const struct dirent64* entry = listing.Next(); entry; entry = listing.Next(), i++)
        if (i == held.size() || held[i].inode != entry->d_ino || held[i].name != entry->d_name ||
            held[i].folder != MaybeFolder(*entry))
            return false;
    return i == held.size();
}

// Whether the entry's path still leads to the uevent file held open. Off
// sysfs the file may have been removed, or replaced by another under its
// name; so may a supply's link (made again to another folder, perhaps with
// its old inode number) or the folder it leads to (moved aside): each leaves
// the held file readable and whole, yet no longer the supply's. The file
// held keeps its inode number from being given out again.
bool LeadsToHeldUevent(int folder, const sysfs::HeldEntry& entry)
{
    char path[256 + sizeof "/uevent"];
    if (entry.name.size() > 255)
        return false;
    std::copy(entry.name.begin(), entry.name.end(), path);
    std::copy_n("/uevent", sizeof "/uevent", path + entry.name.size());
    struct stat now {};
    return ::fstatat(folder, path, &now, 0) == 0 && now.st_dev == entry.ueventDevice &&
           now.st_ino == entry.ueventInode;
}

// The held entries read again: nothing when a held file could not be read
// (its supply has gone), and the folder must be tallied afresh.
std::optional<SupplyTally> TallyHeld(int folder, const std::vector<sysfs::HeldEntry>& held, bool onSysfs)
{
    SupplyTally tally;
    tally.rootListed = true;
    for (const sysfs::HeldEntry& entry : held) {
        if (entry.uevent) {
            if (!onSysfs && !LeadsToHeldUevent(folder, entry))
                return std::nullopt;
            sysfs::SupplyFolder supply(folder, entry.name, entry.uevent.Get());
            if (supply.HeldReadFailed())
                return std::nullopt;
            TallySupply(supply, tally);
        } else if (entry.folder) {
            // No uevent file: its attribute files, one by one, as every time.
            sysfs::SupplyFolder supply(folder, entry.name);
            TallySupply(supply, tally);
        }
    }
    return tally;
}

// Whether the path still names the folder held open. Sysfs's class folder
// stays where it is; a folder made to stand in for it may be moved aside, or
// reached through a link that is pointed at another.
bool PathLeadsTo(const fs::path& root, const sysfs::HeldFolder& held)
{
    struct stat info {};
    return ::stat(root.c_str(), &info) == 0 && info.st_dev == held.device && info.st_ino == held.inode;
}

// The folder stays open from one reading to the next and is listed again
// from its start; `held` keeps what the last listing gave. An empty listing
// is checked by opening the folder's path again: a folder that has been
// removed lists nothing.
SupplyTally TallyFolder(const fs::path& root, sysfs::HeldFolder& held)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        if (held.folder && !held.onSysfs && !PathLeadsTo(root, held))
            held.folder = FileDescriptor();
        if (!held.folder || ::lseek(held.folder.Get(), 0, SEEK_SET) != 0) {
            held.holding = false;
            held.entries.clear();
            held.folder = FileDescriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!held.folder)
                return SupplyTally{};
            struct statfs kind {};
            held.onSysfs = ::fstatfs(held.folder.Get(), &kind) == 0 && kind.f_type == SYSFS_MAGIC;
            struct stat info {};
            if (!held.onSysfs && ::fstat(held.folder.Get(), &info) == 0) {
                held.device = info.st_dev;
                held.inode = info.st_ino;
            }
        }
        if (held.holding && ListsAsHeld(held.folder.Get(), held.entries)) {
            if (const std::optional<SupplyTally> tally = TallyHeld(held.folder.Get(), held.entries, held.onSysfs))
                return *tally;
        }
        if (held.holding && ::lseek(held.folder.Get(), 0, SEEK_SET) != 0) {
            held.folder = FileDescriptor();
            continue;
        }
        SupplyTally tally = TallyListing(held.folder.Get(), &held.entries);
        held.holding = !held.entries.empty();
        const bool listedNothing = held.entries.empty() && tally.online + tally.offline + tally.unknown == 0 &&
                                   tally.batteries.Empty() && !tally.entriesLeftOut;
        if (listedNothing && attempt == 0) {
            held.folder = FileDescriptor();
            continue;
        }
        return tally;
    }
    return SupplyTally{};
}

BYTE AcLineStatusOf(const SupplyTally& tally)
{
    if (tally.online > 0)
        return AC_LINE_ONLINE;
    if (tally.offline == 0 || tally.unknown > 0)
        return AC_LINE_UNKNOWN;
    return AC_LINE_OFFLINE;
}

}  // namespace

SysfsPowerSource::Notices SysfsPowerSource::NoticesOnStandardError()
{
    return [](std::string_view message) { WriteToStandardError(message); };
}

SysfsPowerSource::SysfsPowerSource(std::filesystem::path root, Notices notices)
    : root_(std::move(root)), notices_(std::move(notices))
{
}

bool SysfsPowerSource::HasSystemBattery(const std::filesystem::path& root)
{
    return !TallySupplies(root).batteries.Empty();
}

std::optional<std::string> SysfsPowerSource::Problem(const std::filesystem::path& root)
{
    std::error_code error;
    fs::directory_iterator entries(root, error);
    if (error)
        return "cannot be read: " + error.message();
    if (TallySupplies(root).batteries.Empty())
        return std::string("holds no battery");
    return std::nullopt;
}

PowerReading SysfsPowerSource::Read()
{
    const SupplyTally tally = TallyFolder(root_, held_);
    if (tally.entriesLeftOut && !toldOfEntriesLeftOut_ && notices_) {
        toldOfEntriesLeftOut_ = true;
        const std::string limit = std::to_string(kMaxEntries);
        notices_("pellworth: device: the power-supply folder " + ShownText(root_.native()) + " holds more than " + limit +
                 " entries; only the first " + limit + " listed are read, the rest are left out of the reading\n");
    }
    PowerReading reading;
    reading.acLineStatus = AcLineStatusOf(tally);
    if (tally.batteries.Empty()) {
        // An empty class folder says "no battery"; a missing one says nothing.
        reading.batteryFlag = tally.rootListed ? BATTERY_FLAG_NO_BATTERY : BATTERY_FLAG_UNKNOWN;
        return reading;
    }
    tally.batteries.SetLevelAndTimes(reading);
    return reading;
}

void SysfsPowerSource::DescribeInto(std::string& line) const
{
    line.assign("real battery (");
    line += root_.native();
    line += ')';
}

}  // namespace host

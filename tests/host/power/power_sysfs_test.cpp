// The real battery: readings from small power-supply trees built in a
// temporary folder, laid out as the kernel lays out its class folder.
#include "host/power/sysfs_power_source.h"
#include "support/power_reading_print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <tuple>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

// The value a reading carries when no time can be given. Expect uses it for both times by default,
// so a case that names no times asserts that none are reported.
constexpr DWORD kUnknownTime = BATTERY_LIFE_UNKNOWN;

// How a supply's folder gives its attributes: one small file each (as every
// kernel has them), its uevent file holding them all (as the kernel also
// writes them), or, as before Linux 5.8, a uevent file without the type,
// which then only its own file holds.
enum class Form { Files, Uevent, UeventWithoutType };

// A temporary stand-in for /sys: supply folders under root(), or under
// devices/ with a link from root(), as on a real machine.
class SupplyTree {
public:
    explicit SupplyTree(Form form = Form::Files) : form_(form)
    {
        // mkdtemp overwrites the six X's in place and so needs the string's own writable buffer.
        // base_ is set only after it succeeds, and a constructor that throws runs no destructor,
        // so nothing is removed by mistake.
        std::string pattern = testing::TempDir() + "power_supply_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        base_ = pattern;
        fs::create_directories(Root());
    }
    ~SupplyTree()
    {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        // remove_all deletes links themselves without following them, and a Root() that a case has
        // already removed is no error.
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    // A copy would share base_, and whichever object died first would delete the folder under the
    // other.
    SupplyTree(const SupplyTree&) = delete;
    SupplyTree& operator=(const SupplyTree&) = delete;

    // Root() sits two levels below base_, which leaves room beside it for the "moved" and "other"
    // folders some cases make and for devices/. All of them lie under base_ and go with the tree.
    fs::path Root() const { return base_ / "class" / "power_supply"; }
    fs::path Base() const { return base_; }

    // Each value is written as the kernel writes it, with a newline; in the
    // uevent forms, as a POWER_SUPPLY_ line of the supply's uevent file
    // (rewritten whole, a value given again replacing the last).
    SupplyTree& Add(const std::string& name, Attributes attributes)
    {
        const fs::path folder = Root() / name;
        fs::create_directories(folder);
        // In this form only the named attributes are written; files from an earlier Add stay as
        // they were.
        if (form_ == Form::Files) {
            for (const auto& [attribute, value] : attributes)
                WriteRaw(name, attribute, std::string(value) + "\n");
            return *this;
        }
        // The lines are remembered per supply because the uevent file is rewritten whole: a later
        // Add with just a capacity must still write the type. Removing the supply's folder does
        // not clear them, so a supply added again starts from its old lines and has to name every
        // attribute that should differ.
        std::vector<std::pair<std::string, std::string>>& lines = uevents_[name];
        for (const auto& [attribute, value] : attributes) {
            // In this form the type goes to its own file and never into the lines, so the source
            // has to combine the two places to see what the supply is.
            if (form_ == Form::UeventWithoutType && std::string(attribute) == "type") {
                WriteRaw(name, attribute, std::string(value) + "\n");
                continue;
            }
            // Attribute names are lower case and uevent keys upper case: energy_now becomes
            // ENERGY_NOW, written as POWER_SUPPLY_ENERGY_NOW. The cast to unsigned char is there
            // because toupper is undefined for negative values.
            std::string key = attribute;
            for (char& c : key)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // A known key has its value replaced in place. Appending a second line would leave the
            // old value in force, since the source takes the first of two lines with one key, as
            // SysfsUeventTest checks.
            auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == key; });
            if (line != lines.end())
                line->second = value;
            else
                lines.emplace_back(key, value);
        }
        std::string uevent = "POWER_SUPPLY_NAME=" + name + "\n";
        for (const auto& [key, value] : lines)
            uevent += "POWER_SUPPLY_" + key + "=" + value + "\n";
        // WriteRaw truncates and rewrites the existing file, so it remains the same file on disk
        // and a source that holds it open can see the new text.
        return WriteRaw(name, "uevent", uevent);
    }

    // The folder lives under devices/ and the class folder links to it.
    SupplyTree& AddLinked(const std::string& name, Attributes attributes)
    {
        // The link is made before Add runs, so Add finds the name already leading to a folder and
        // writes through it. A name can be linked only once per tree, as making a link over an
        // existing entry throws.
        const fs::path device = base_ / "devices" / "platform" / name;
        fs::create_directories(device);
        fs::create_directory_symlink(device, Root() / name);
        return Add(name, attributes);
    }

    // Exactly these bytes, for malformed files.
    SupplyTree& WriteRaw(const std::string& name, const std::string& attribute, const std::string& bytes)
    {
        fs::create_directories(Root() / name);
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before any source reads it. Binary mode and the string's own length let a NUL or
        // carriage return through unchanged.
        std::ofstream(Root() / name / attribute, std::ios::binary) << bytes;
        return *this;
    }

    // Something other than a file where an attribute should be.
    SupplyTree& PutFolder(const std::string& name, const std::string& attribute)
    {
        // On Linux a folder can be opened for reading and fails only at the read, so it tests a
        // different error path than a missing file.
        fs::create_directories(Root() / name / attribute);
        return *this;
    }
    SupplyTree& PutFifo(const std::string& name, const std::string& attribute)
    {
        fs::create_directories(Root() / name);
        // Opening a FIFO for reading normally waits for a writer, and none comes here: a source
        // that opened it plainly would hang the test instead of failing it. mkfifo also refuses an
        // existing name, so the attribute must not have been written before.
        if (::mkfifo((Root() / name / attribute).c_str(), 0600) != 0)
            throw std::runtime_error("cannot make a FIFO");
        return *this;
    }

private:
    // Fixed for the tree's life; it decides where Add puts every attribute.
    Form form_;
    fs::path base_;
    // For each supply, its uevent keys and values in the order first given. Used only in the two
    // uevent forms.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> uevents_;
};

// A supply's folder at `folder`, outside any tree's bookkeeping, with its
// attributes both as files and in a uevent file, so that it reads the same
// in every form.
void WriteSupply(const fs::path& folder, const std::string& type, const std::string& online)
{
    fs::create_directories(folder);
    std::ofstream(folder / "type") << type << "\n";
    std::ofstream(folder / "online") << online << "\n";
    std::ofstream(folder / "uevent") << "POWER_SUPPLY_TYPE=" << type << "\nPOWER_SUPPLY_ONLINE=" << online << "\n";
}

// The result becomes part of a test's name, where gtest accepts only letters, digits and
// underscores.
const char* NameOf(Form form)
{
    return form == Form::Files ? "Files" : form == Form::Uevent ? "Uevent" : "UeventWithoutType";
}

// Times are in seconds. A percent of 255 means the level is unknown; the flag then tells a machine
// with no battery from one whose battery or folder cannot be read.
host::PowerReading Expect(BYTE ac, BYTE percent, BYTE flag, DWORD lifeTime = kUnknownTime,
                          DWORD fullLifeTime = kUnknownTime)
{
    return host::PowerReading{ac, percent, flag, lifeTime, fullLifeTime};
}

// build receives a tree whose Root() exists and is empty, so a case may fill it, remove it or put
// something else in its place. name must be unique, as it forms the test's name.
struct SysfsCase {
    const char* name;
    std::function<void(SupplyTree&)> build;
    host::PowerReading expected;
};

// An initializer_list does not own its elements. Initialized directly from braces like this, the
// array behind it lives as long as the constant does, so the cases can use it at run time; a list
// assigned later from a temporary would dangle.
const Attributes kMainsOffline = {{"type", "Mains"}, {"online", "0"}};
const Attributes kMainsOnline = {{"type", "Mains"}, {"online", "1"}};

// Online wins over any number of offline chargers, but offline is claimed only when every charger
// that counts could be read; otherwise the line is unknown. The level flags are pinned by example:
// 4 is critical, 20 low, 50 to 61 carry no level flag, 70 and above are high. More energy than
// full, 51 of 50, is held at 100.
const SysfsCase kCases[] = {
    // The power line.
    {"NoSupplies", [](SupplyTree&) {}, Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_NO_BATTERY)},
    {"MissingRoot", [](SupplyTree& t) { fs::remove_all(t.Root()); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_UNKNOWN)},
    {"RootIsAFile",
     [](SupplyTree& t) {
         // The folder has to go first, as a file cannot be created under a name that a folder
         // holds.
         fs::remove_all(t.Root());
         std::ofstream(t.Root()) << "Mains\n";
     },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_UNKNOWN)},
    {"MainsOnline", [](SupplyTree& t) { t.AddLinked("AC", kMainsOnline); },
     Expect(AC_LINE_ONLINE, 255, BATTERY_FLAG_NO_BATTERY)},
    {"MainsOffline", [](SupplyTree& t) { t.AddLinked("AC", kMainsOffline); },
     Expect(AC_LINE_OFFLINE, 255, BATTERY_FLAG_NO_BATTERY)},
    {"UsbOnlineTwo", [](SupplyTree& t) { t.Add("usb", {{"type", "USB"}, {"online", "2"}}); },
     Expect(AC_LINE_ONLINE, 255, BATTERY_FLAG_NO_BATTERY)},
    {"WirelessOnline", [](SupplyTree& t) { t.Add("qi", {{"type", "Wireless"}, {"online", "1"}}); },
     Expect(AC_LINE_ONLINE, 255, BATTERY_FLAG_NO_BATTERY)},
    {"SeveralMainsOneOnline", [](SupplyTree& t) { t.Add("AC0", kMainsOffline).Add("AC1", kMainsOnline); },
     Expect(AC_LINE_ONLINE, 255, BATTERY_FLAG_NO_BATTERY)},
    {"SeveralMainsNoneOnline", [](SupplyTree& t) { t.Add("AC0", kMainsOffline).Add("ADP1", kMainsOffline); },
     Expect(AC_LINE_OFFLINE, 255, BATTERY_FLAG_NO_BATTERY)},
    {"OnlineGarbage", [](SupplyTree& t) { t.Add("AC", {{"type", "Mains"}, {"online", "yes"}}); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_NO_BATTERY)},
    {"OnlineOutOfRange", [](SupplyTree& t) { t.Add("AC", {{"type", "Mains"}, {"online", "3"}}); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_NO_BATTERY)},
    {"OnlineMissing", [](SupplyTree& t) { t.Add("AC", {{"type", "Mains"}}); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_NO_BATTERY)},
    {"OfflineBesideUnreadable",
     [](SupplyTree& t) { t.Add("AC0", kMainsOffline).WriteRaw("AC1", "type", "Mains\n").PutFifo("AC1", "online"); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_NO_BATTERY)},
    {"DeviceChargerIgnored",
     [](SupplyTree& t) {
         // A supply with scope Device powers a peripheral. Counting pen_ac would turn the line
         // online although the machine's own charger is off.
         t.Add("AC", kMainsOffline).Add("pen_ac", {{"type", "Mains"}, {"scope", "Device"}, {"online", "1"}});
     },
     Expect(AC_LINE_OFFLINE, 255, BATTERY_FLAG_NO_BATTERY)},
    {"StrayEntriesIgnored",
     [](SupplyTree& t) {
         t.Add("AC", kMainsOnline);
         std::ofstream(t.Root() / "README") << "type\n";
         // The target is never created, so the link dangles and looking up anything through it
         // fails; the listing has to carry on past it.
         fs::create_directory_symlink(t.Root() / "gone", t.Root() / "dangling");
     },
     Expect(AC_LINE_ONLINE, 255, BATTERY_FLAG_NO_BATTERY)},
    {"UntypedSupplyIgnored", [](SupplyTree& t) { t.Add("odd", {{"online", "1"}, {"capacity", "40"}}); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_NO_BATTERY)},

    // The level and its flag.
    {"OneBatteryDischarging",
     [](SupplyTree& t) {
         t.AddLinked("AC", kMainsOffline);
         t.AddLinked("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "57"}});
     },
     Expect(AC_LINE_OFFLINE, 57, 0)},
    {"ChargingLow",
     [](SupplyTree& t) {
         // The charging flag is added to the level's flag rather than replacing it: 20 percent
         // gives low and charging together.
         t.Add("AC", kMainsOnline).Add("BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "20"}});
     },
     Expect(AC_LINE_ONLINE, 20, BATTERY_FLAG_LOW | BATTERY_FLAG_CHARGING)},
    {"FullOnMains",
     [](SupplyTree& t) {
         // Being on mains is not enough for the charging flag; it follows the battery's status,
         // and Full does not set it.
         t.Add("AC", kMainsOnline).Add("BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}});
     },
     Expect(AC_LINE_ONLINE, 100, BATTERY_FLAG_HIGH)},
    {"Critical", [](SupplyTree& t) { t.Add("CMB0", {{"type", "Battery"}, {"capacity", "4"}}); },
     Expect(AC_LINE_UNKNOWN, 4, BATTERY_FLAG_CRITICAL)},
    {"TwoBatteriesWeightedByEnergy",
     [](SupplyTree& t) {
         // Energies are summed before dividing: 40 + 5 of 50 + 25 is 45 of 75, or 60 percent. The
         // mean of the two levels, 80 and 20, would give 50.
         t.Add("BAT0", {{"type", "Battery"}, {"energy_now", "40000000"}, {"energy_full", "50000000"}});
         t.Add("BAT1", {{"type", "Battery"}, {"energy_now", "5000000"}, {"energy_full", "25000000"}});
     },
     Expect(AC_LINE_UNKNOWN, 60, 0)},
    {"CapacitiesWeightedByCharge",
     [](SupplyTree& t) {
         // With only a capacity and a full charge, each level is weighted by the full charge: (90
         // * 3 + 10 * 1) / 4 = 70, where a plain mean gives 50.
         t.Add("BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"charge_full", "3000000"}});
         t.Add("BAT1", {{"type", "Battery"}, {"capacity", "10"}, {"charge_full", "1000000"}});
     },
     Expect(AC_LINE_UNKNOWN, 70, BATTERY_FLAG_HIGH)},
    {"ChargeOnly",
     [](SupplyTree& t) { t.Add("BAT0", {{"type", "Battery"}, {"charge_now", "1500000"}, {"charge_full", "2000000"}}); },
     Expect(AC_LINE_UNKNOWN, 75, BATTERY_FLAG_HIGH)},
    {"CapacityOnlyMeanRounded",
     [](SupplyTree& t) {
         // Nothing here can serve as a weight, so the mean is taken: (80 + 41) / 2 = 60.5, rounded
         // up to 61.
         t.Add("BAT0", {{"type", "Battery"}, {"capacity", "80"}}).Add("BAT1", {{"type", "Battery"}, {"capacity", "41"}});
     },
     Expect(AC_LINE_UNKNOWN, 61, 0)},
    {"MixedUnitsGiveMean",
     [](SupplyTree& t) {
         // One battery reports energy and the other charge, which cannot be added, so the levels
         // are averaged instead: 80 and 20 percent give 50.
         t.Add("BAT0", {{"type", "Battery"}, {"energy_now", "40000000"}, {"energy_full", "50000000"}});
         t.Add("BAT1", {{"type", "Battery"}, {"charge_now", "1000000"}, {"charge_full", "5000000"}});
     },
     Expect(AC_LINE_UNKNOWN, 50, 0)},
    {"OverFullCountsAsFull",
     [](SupplyTree& t) { t.Add("BAT0", {{"type", "Battery"}, {"energy_now", "51000000"}, {"energy_full", "50000000"}}); },
     Expect(AC_LINE_UNKNOWN, 100, BATTERY_FLAG_HIGH)},
    {"ZeroFullIsUnknown",
     [](SupplyTree& t) { t.Add("BAT0", {{"type", "Battery"}, {"energy_now", "0"}, {"energy_full", "0"}}); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_UNKNOWN)},
    {"GarbageCapacityFallsBackToEnergy",
     [](SupplyTree& t) {
         // An unreadable capacity does not make the battery unknown while the energies are there:
         // 30 of 60 gives 50.
         t.Add("BAT0", {{"type", "Battery"}, {"capacity", "n/a"}, {"energy_now", "30000000"}, {"energy_full", "60000000"}});
     },
     Expect(AC_LINE_UNKNOWN, 50, 0)},
    {"OneUnknownBatteryHidesTheLevel",
     [](SupplyTree& t) { t.Add("BAT0", {{"type", "Battery"}, {"capacity", "80"}}).Add("BAT1", {{"type", "Battery"}}); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_UNKNOWN)},
    {"DeviceBatterySkipped",
     [](SupplyTree& t) {
         t.Add("BAT0", {{"type", "Battery"}, {"capacity", "50"}});
         // Averaging the mouse in would pull the level down to about 28 percent; with scope Device
         // it is left out altogether.
         t.Add("hid-mouse-battery", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "5"}});
     },
     Expect(AC_LINE_UNKNOWN, 50, 0)},
    {"OnlyDeviceBattery",
     [](SupplyTree& t) { t.Add("headset", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "90"}}); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_NO_BATTERY)},
    {"AbsentBatterySkipped",
     [](SupplyTree& t) {
         // A slot whose present is 0 is skipped even though it gives a capacity; counting it would
         // make the mean 50. A battery without a present attribute, as in the other cases, counts
         // as there.
         t.Add("BAT0", {{"type", "Battery"}, {"present", "0"}, {"capacity", "10"}});
         t.Add("BAT1", {{"type", "Battery"}, {"present", "1"}, {"capacity", "90"}});
     },
     Expect(AC_LINE_UNKNOWN, 90, BATTERY_FLAG_HIGH)},
    {"CapacityIsAFolder", [](SupplyTree& t) { t.Add("BAT0", {{"type", "Battery"}}).PutFolder("BAT0", "capacity"); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_UNKNOWN)},
    {"CapacityIsAFifo", [](SupplyTree& t) { t.Add("BAT0", {{"type", "Battery"}}).PutFifo("BAT0", "capacity"); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_UNKNOWN)},
    {"TypeIsAFifo", [](SupplyTree& t) { t.Add("BAT0", {{"capacity", "50"}}).PutFifo("BAT0", "type"); },
     Expect(AC_LINE_UNKNOWN, 255, BATTERY_FLAG_NO_BATTERY)},

    // Time left, only while discharging.
    {"TimeToEmpty",
     [](SupplyTree& t) {
         // The battery's own estimate is passed through in seconds. With no energies or draw to
         // work from, the time from full stays unknown.
         t.Add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "50"}, {"time_to_empty_now", "5400"}});
     },
     Expect(AC_LINE_UNKNOWN, 50, 0, 5400)},
    {"EnergyOverPower",
     [](SupplyTree& t) {
         // Time is energy over power in hours, times 3600: 30 / 10 = 3 hours is 10800 seconds, and
         // from full 40 / 10 = 4 hours is 14400.
         t.Add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "30000000"},
                        {"energy_full", "40000000"}, {"power_now", "10000000"}});
     },
     Expect(AC_LINE_UNKNOWN, 75, BATTERY_FLAG_HIGH, 10800, 14400)},
    {"ChargeOverNegativeCurrent",
     [](SupplyTree& t) {
         // Some drivers report a discharge current as negative, so its size is what counts: 1.0 /
         // 0.5 = 2 hours, 7200 seconds, and 2.0 / 0.5 = 4 hours from full.
         t.Add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"charge_now", "1000000"},
                        {"charge_full", "2000000"}, {"current_now", "-500000"}});
     },
     Expect(AC_LINE_UNKNOWN, 50, 0, 7200, 14400)},
    {"TwoBatteriesPooled",
     [](SupplyTree& t) {
         // Energies and draws are pooled before dividing: 45 / 10 = 4.5 hours is 16200 seconds,
         // and 75 / 10 = 7.5 hours is 27000.
         t.Add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "40000000"},
                        {"energy_full", "50000000"}, {"power_now", "10000000"}});
         // The idle battery draws nothing and its status is Unknown, yet its energy still counts
         // towards the time left, because the other one is discharging.
         t.Add("BAT1", {{"type", "Battery"}, {"status", "Unknown"}, {"energy_now", "5000000"},
                        {"energy_full", "25000000"}, {"power_now", "0"}});
     },
     Expect(AC_LINE_UNKNOWN, 60, 0, 16200, 27000)},
    {"ChargingHasNoTimeLeft",
     [](SupplyTree& t) {
         // Everything needed to work out a time is present, so only the Charging status keeps both
         // times unknown.
         t.Add("BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "50"}, {"time_to_empty_now", "5400"},
                        {"energy_now", "30000000"}, {"power_now", "10000000"}});
     },
     Expect(AC_LINE_UNKNOWN, 50, BATTERY_FLAG_CHARGING)},
    {"NoDrawNoTimeLeft",
     [](SupplyTree& t) {
         // A draw of zero would be a division by zero; the times stay unknown while the level, 30
         // of 40, is still reported.
         t.Add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"energy_now", "30000000"},
                        {"energy_full", "40000000"}, {"power_now", "0"}});
     },
     Expect(AC_LINE_UNKNOWN, 75, BATTERY_FLAG_HIGH)},
    {"HugeEnergyRefused",
     [](SupplyTree& t) {
         // Multiplied by 3600 this energy no longer fits in 64 bits. The figure is dropped rather
         // than wrapped into a believable time, and the level still comes from the capacity.
         t.Add("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "50"},
                        {"energy_now", "99999999999999999"}, {"power_now", "10000000"}});
     },
     Expect(AC_LINE_UNKNOWN, 50, 0)},
};

// Every tree in every form: the uevent file says what the attribute files say.
class SysfsReadingTest : public testing::TestWithParam<std::tuple<SysfsCase, Form>> {};

TEST_P(SysfsReadingTest, ReadsTheTree)
{
    const auto& [c, form] = GetParam();
    // Each combination gets its own tree, so a case that removes or replaces the folder cannot
    // affect another.
    SupplyTree tree(form);
    c.build(tree);
    // Made after build, so for MissingRoot the source is constructed on a path that does not
    // exist; that has to show as an unknown reading, not as an exception.
    host::SysfsPowerSource source(tree.Root());
    EXPECT_EQ(source.Read(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Trees, SysfsReadingTest,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(Form::Files, Form::Uevent, Form::UeventWithoutType)),
                         [](const testing::TestParamInfo<std::tuple<SysfsCase, Form>>& param) {
                             // Yields names such as MainsOnline_Uevent, so that a failing tree can
                             // be run alone in a single form.
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    NameOf(std::get<1>(param.param));
                         });

// Anything but one well-formed number is "cannot tell", for the level and
// for the flag that follows from it.
TEST(SysfsMalformedTest, CapacityMustBeOneNumberInRange)
{
    // The long one is appended to, not made with "5" + std::string: GCC 12
    // at -O3 reports a false overlap (-Wrestrict) in that operator+.
    const std::string malformed[] = {
        "",       "\n",      "abc\n",  "-5\n",  "101\n",  "99999999999999999999\n",
        "57\n\n", " 57\n",   "+57\n",  "5 7\n", "57x\n",  "57\r\n",
        "0x39\n", std::string("5\0", 2), std::string(64, '5'), std::string(1, '5').append(200, ' '),
    };
    // One newline at the end is allowed and nothing else besides digits, so "57\n\n" is refused
    // while "57" and "57\n" pass below. The row built with an explicit length of 2 keeps its NUL,
    // which a plain literal would lose.
    for (const std::string& bytes : malformed) {
        SupplyTree tree;
        // The type stays valid so that the battery itself counts: the expected flag is then
        // unknown, not no battery.
        tree.Add("BAT0", {{"type", "Battery"}}).WriteRaw("BAT0", "capacity", bytes);
        const host::PowerReading reading = host::SysfsPowerSource(tree.Root()).Read();
        EXPECT_EQ(reading.batteryLifePercent, 255) << "capacity file \"" << bytes << "\"";
        EXPECT_EQ(reading.batteryFlag, BATTERY_FLAG_UNKNOWN) << "capacity file \"" << bytes << "\"";
    }

    // Both ends of the range are accepted, and leading zeros do not change the base: 007 is 7.
    const std::pair<std::string, BYTE> wellFormed[] = {{"57", 57}, {"57\n", 57}, {"0\n", 0}, {"100\n", 100}, {"007\n", 7}};
    for (const auto& [bytes, level] : wellFormed) {
        SupplyTree tree;
        tree.Add("BAT0", {{"type", "Battery"}}).WriteRaw("BAT0", "capacity", bytes);
        EXPECT_EQ(host::SysfsPowerSource(tree.Root()).Read().batteryLifePercent, level)
            << "capacity file \"" << bytes << "\"";
    }
}

TEST(SysfsSourceTest, ReadsFreshValuesEachTime)
{
    for (Form form : {Form::Files, Form::Uevent}) {
        SupplyTree tree(form);
        tree.Add("AC", kMainsOffline).Add("BAT0", {{"type", "Battery"}, {"capacity", "57"}});
        // The same source does both readings. One made anew for the second would read fresh values
        // whatever the first had kept open.
        host::SysfsPowerSource source(tree.Root());
        EXPECT_EQ(source.Read().batteryLifePercent, 57) << NameOf(form);
        // Only the capacity is given for BAT0; its type remains from the first Add, in its own
        // file or in the remembered uevent lines.
        tree.Add("AC", kMainsOnline).Add("BAT0", {{"capacity", "58"}});
        const host::PowerReading later = source.Read();
        EXPECT_EQ(later.acLineStatus, AC_LINE_ONLINE) << NameOf(form);
        EXPECT_EQ(later.batteryLifePercent, 58) << NameOf(form);
    }
}

// A source keeps the folder and its supplies' uevent files open between
// readings; whatever changes in the folder meanwhile, the next reading is the
// one a fresh source gives, and no descriptor is left behind.
TEST(SysfsSourceTest, EachReadingFollowsWhatChangedInTheFolder)
{
    const Attributes kBattery57 = {{"type", "Battery"}, {"capacity", "57"}};
    // No row states an expected reading, as it may differ between the forms; the loop measures
    // against a fresh source. Each change starts from the tree built there: AC, BAT0, the linked
    // ADP and a stray README.
    const struct {
        const char* name;
        std::function<void(SupplyTree&)> change;
    } cases[] = {
        {"a charger plugged in as a new supply", [](SupplyTree& t) { t.Add("usb", {{"type", "USB"}, {"online", "1"}}); }},
        {"the charger's supply gone", [](SupplyTree& t) { fs::remove_all(t.Root() / "AC"); }},
        {"the battery gone", [](SupplyTree& t) { fs::remove_all(t.Root() / "BAT0"); }},
        {"the battery gone and back at another level",
         [](SupplyTree& t) {
             // The new folder has the old name but is another folder on disk, so a uevent file
             // held from before belongs to the deleted one and would go on saying 57.
             fs::remove_all(t.Root() / "BAT0");
             t.Add("BAT0", {{"type", "Battery"}, {"capacity", "12"}});
         }},
        {"a second battery", [](SupplyTree& t) { t.Add("BAT1", {{"type", "Battery"}, {"capacity", "11"}}); }},
        {"the battery's uevent file gone",
         [](SupplyTree& t) {
             // In the Files form there is no uevent file and remove simply finds nothing; the
             // level becomes 21. In the Uevent form the type goes with the file, so the battery
             // stops counting.
             fs::remove(t.Root() / "BAT0" / "uevent");
             t.WriteRaw("BAT0", "capacity", "21\n");
         }},
        {"the folder gone", [](SupplyTree& t) { fs::remove_all(t.Root()); }},
        {"the folder emptied", [](SupplyTree& t) {
             fs::remove_all(t.Root());
             fs::create_directories(t.Root());
         }},
        {"the folder replaced by a file", [](SupplyTree& t) {
             fs::remove_all(t.Root());
             std::ofstream(t.Root()) << "Battery\n";
         }},
        {"the folder moved aside and another made in its place", [](SupplyTree& t) {
             // A held descriptor follows the folder to its new name, so reading through it alone
             // would still find the old supplies at 57 percent. Add then creates Root() again with
             // only BAT0 in it.
             fs::rename(t.Root(), t.Root().parent_path() / "moved");
             t.Add("BAT0", {{"type", "Battery"}, {"capacity", "12"}});
         }},
        {"the folder's path made a link to another folder", [](SupplyTree& t) {
             // Built by hand since Add writes only under Root(). With type and capacity as plain
             // files it reads the same in both forms.
             const fs::path other = t.Root().parent_path() / "other";
             fs::create_directories(other / "BAT0");
             std::ofstream(other / "BAT0" / "type") << "Battery\n";
             std::ofstream(other / "BAT0" / "capacity") << "13\n";
             fs::rename(t.Root(), t.Root().parent_path() / "moved");
             fs::create_directory_symlink(other, t.Root());
         }},
        // A folder made to stand in for sysfs may have its supplies' files
        // replaced under the same names: a link removed and made again
        // (where ext4 gives the new link the old one's inode), the folder a
        // link leads to moved aside, a uevent file written anew, a file
        // turned into a link. A held uevent file is then no longer the one
        // the path leads to.
        {"a supply's link removed and made again, to another folder", [](SupplyTree& t) {
             const fs::path other = t.Base() / "devices" / "other";
             WriteSupply(other, "Mains", "1");
             // Removes only the link; the folder it led to stays under devices/, with its old
             // uevent file intact and still readable through a held descriptor.
             fs::remove(t.Root() / "ADP");
             fs::create_directory_symlink(other, t.Root() / "ADP");
         }},
        {"the folder a supply's link leads to moved aside and another made in its place", [](SupplyTree& t) {
             // The link keeps its name and its text, so looking at the link alone shows no change;
             // only the folder at its end is a different one.
             const fs::path target = fs::read_symlink(t.Root() / "ADP");
             fs::rename(target, target.parent_path() / "moved");
             WriteSupply(target, "Mains", "1");
         }},
        {"a supply's uevent file moved aside and written anew", [](SupplyTree& t) {
             // Moving the file aside makes Add create a new one; without that it would rewrite the
             // held file in place and the case would test nothing new. The Files form has no such
             // file, hence the check.
             if (fs::exists(t.Root() / "AC" / "uevent"))
                 fs::rename(t.Root() / "AC" / "uevent", t.Root() / "AC" / "uevent.old");
             t.Add("AC", kMainsOnline);
         }},
        {"a stray file made a supply's link under its name", [](SupplyTree& t) {
             // README was seen as a plain file in the first reading, so a source that remembered
             // it as no supply would miss the charger that is online now.
             const fs::path other = t.Base() / "devices" / "other";
             WriteSupply(other, "Mains", "1");
             fs::remove(t.Root() / "README");
             fs::create_directory_symlink(other, t.Root() / "README");
         }},
        {"more entries than are held", [](SupplyTree& t) {
             // Together with the four entries already there this goes past kMaxHeld, so some
             // supplies must be read without being held, and must still count.
             for (std::size_t i = 0; i < host::SysfsPowerSource::kMaxHeld; i++)
                 t.Add("AC" + std::to_string(i), kMainsOffline);
         }},
    };
    for (Form form : {Form::Files, Form::Uevent}) {
        for (const auto& c : cases) {
            SupplyTree tree(form);
            tree.Add("AC", kMainsOffline).Add("BAT0", kBattery57).AddLinked("ADP", kMainsOffline);
            std::ofstream(tree.Root() / "README") << "type\n";
            host::SysfsPowerSource source(tree.Root());
            // This reading makes the source open its files before the change. Without it the next
            // reading would be its first, and nothing held could be out of date.
            EXPECT_EQ(source.Read(), Expect(AC_LINE_OFFLINE, 57, 0)) << c.name;
            c.change(tree);
            const host::PowerReading fresh = host::SysfsPowerSource(tree.Root()).Read();
            EXPECT_EQ(source.Read(), fresh) << c.name << ", " << NameOf(form);
            // The reading before may have swapped what is held; a second one checks that what it
            // left behind is right too.
            EXPECT_EQ(source.Read(), fresh) << c.name << ", " << NameOf(form) << ", read again";
        }
    }
}

TEST(SysfsSourceTest, HoldsAFewDescriptorsWhateverTheFolderDoes)
{
    // Linux lists a process's descriptors here. The iterator's own descriptor is in the list each
    // time it is counted, so it cancels out when two counts are compared.
    auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    // Counted before the tree and the source exist; the inner block ends their lives before the
    // last comparison.
    const auto before = openDescriptors();
    {
        SupplyTree tree(Form::Uevent);
        host::SysfsPowerSource source(tree.Root());
        for (int i = 0; i < 200; i++) {
            // Supplies come and go, and the folder grows past what is held.
            tree.Add("BAT" + std::to_string(i % 30), {{"type", "Battery"}, {"capacity", "50"}});
            // The battery removed is 15 places from the one just added, so the latter always
            // remains and the level is 50 in every round. Round 21 adds BAT21 and removes BAT6; in
            // round 7 BAT22 does not exist yet and nothing happens.
            if (i % 7 == 0)
                fs::remove_all(tree.Root() / ("BAT" + std::to_string((i + 15) % 30)));
            EXPECT_EQ(source.Read().batteryLifePercent, 50);
        }
        // Checked inside the block, while the source is still alive and holds what it holds.
        EXPECT_LE(openDescriptors() - before, static_cast<long>(host::SysfsPowerSource::kMaxHeld) + 1)
            << "the folder and at most one uevent file a held entry";
    }
    EXPECT_EQ(openDescriptors(), before) << "every descriptor closed with the source";
}

// A uevent file is read by its lines of POWER_SUPPLY_KEY=VALUE, each value
// held to the rules of the attribute's own file; one that is no readable
// file of at most a page is as good as none, and the attribute files speak.
TEST(SysfsUeventTest, ReadsItsLinesOrFallsBackToTheFiles)
{
    // The padding alone fills a 4096-byte page, so the file is over the limit. Its capacity of 12
    // stands near the start, where a reader that merely cut the file off would find it.
    const std::string big = "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=12\nPOWER_SUPPLY_MODEL_NAME=" +
                            std::string(4096, 'x') + "\n";
    // Three outcomes are told apart. The uevent's own number means it was used; 255 means it was
    // used but its capacity is missing or malformed, and the capacity file is not asked in its
    // place; 33 means the uevent was refused as a whole.
    const struct {
        const char* name;
        std::string uevent;  // empty: a folder or FIFO is put there instead, see below
        BYTE level;
    } cases[] = {
        {"well formed", "POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=57\n", 57},
        {"no newline at the end", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=57", 57},
        {"the first of two lines of a key", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=57\nPOWER_SUPPLY_CAPACITY=9\n", 57},
        {"keys are upper case", "POWER_SUPPLY_TYPE=Battery\npower_supply_capacity=57\n", 255},
        {"a key's name whole, not its start", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY_LEVEL=Normal\n", 255},
        {"a line without =", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY\nPOWER_SUPPLY_CAPACITY=40\n", 40},
        {"an empty value", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=\n", 255},
        {"a space before the number", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY= 57\n", 255},
        {"a carriage return", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=57\r\n", 255},
        {"a NUL in the number", std::string("POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=5\0\n", 50), 255},
        {"out of range", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=101\n", 255},
        {"over a page: the files", big, 33},
    };
    for (const auto& c : cases) {
        SupplyTree tree;
        // The attribute files say 33%: seen only when the uevent is not used.
        tree.Add("BAT0", {{"type", "Battery"}, {"capacity", "33"}}).WriteRaw("BAT0", "uevent", c.uevent);
        EXPECT_EQ(host::SysfsPowerSource(tree.Root()).Read().batteryLifePercent, c.level) << c.name;
    }
    for (const bool fifo : {false, true}) {
        SupplyTree tree;
        // The Files form writes no uevent, so the name is free for the folder or FIFO put there
        // next.
        tree.Add("BAT0", {{"type", "Battery"}, {"capacity", "33"}});
        if (fifo)
            tree.PutFifo("BAT0", "uevent");
        else
            tree.PutFolder("BAT0", "uevent");
        EXPECT_EQ(host::SysfsPowerSource(tree.Root()).Read().batteryLifePercent, 33)
            << "a uevent that is a " << (fifo ? "FIFO" : "folder");
    }
}

TEST(SysfsSourceTest, DescribesItsRoot)
{
    // The path used when none is given is the same one that DeviceOptions has as its default
    // sysfsRoot.
    EXPECT_EQ(host::SysfsPowerSource().Describe(), "real battery (/sys/class/power_supply)");
    EXPECT_EQ(host::SysfsPowerSource("/tmp/ps").Describe(), "real battery (/tmp/ps)");
}

// Folders of many entries: every battery and charger counts, wherever the
// listing puts it; past kMaxEntries the reading is of the entries looked at,
// and says once what it left out.
TEST(SysfsSourceTest, ReadsLargeFoldersWholeOrSaysWhatWasLeftOut)
{
    // Taken as an int so that it mixes with the int counts and loop variables below without sign
    // conversions.
    constexpr int kLimit = static_cast<int>(host::SysfsPowerSource::kMaxEntries);
    // strays are plain files, which are no supplies but still use up entries: kLimit - 1 of them
    // and one battery just fit. Every battery is at 1.0 of 2.5, or 40 percent, and adds 3600
    // seconds left and 9000 from full at a draw of 1.0, so a battery missed in a row that is read
    // whole shows in the times.
    const struct {
        const char* name;
        int strays, batteries, mainsOffline;
        bool mainsOnline;
        host::PowerReading expected;
        bool leftOut;
    } cases[] = {
        // Each battery holds an hour at the one draw there is, so the time
        // left counts the batteries read.
        {"257 stray entries and one battery", 257, 1, 0, false, Expect(AC_LINE_UNKNOWN, 40, 0, 3600, 9000), false},
        {"65 batteries", 0, 65, 0, false, Expect(AC_LINE_UNKNOWN, 40, 0, 65 * 3600, 65 * 9000), false},
        {"mixed: 300 strays, 100 batteries, 40 chargers of which one is on", 300, 100, 39, true,
         Expect(AC_LINE_ONLINE, 40, 0, 100 * 3600, 100 * 9000), false},
        {"mixed: 300 strays, 70 batteries, 40 chargers all off", 300, 70, 40, false,
         Expect(AC_LINE_OFFLINE, 40, 0, 70 * 3600, 70 * 9000), false},
        {"exactly the limit", kLimit - 1, 1, 0, false, Expect(AC_LINE_UNKNOWN, 40, 0, 3600, 9000), false},
        {"one past the limit, batteries only", 0, kLimit + 1, 0, false, Expect(AC_LINE_UNKNOWN, 40, 0), true},
    };
    for (const auto& c : cases) {
        SupplyTree tree;
        for (int i = 0; i < c.strays; i++)
            std::ofstream(tree.Root() / ("stray" + std::to_string(i))) << "type\n";
        for (int i = 0; i < c.batteries; i++) {
            // The first battery draws for all; past the limit none does, as
            // which one is read first is the listing's choice.
            const bool draws = i == 0 && !c.leftOut;
            // All batteries are alike apart from the draw, so the level is 40 whichever of them
            // are read. With no draw at all the times are unknown, as the last row expects.
            tree.Add("BAT" + std::to_string(i), {{"type", "Battery"},
                                                 {"status", "Discharging"},
                                                 {"energy_now", "1000000"},
                                                 {"energy_full", "2500000"},
                                                 {"power_now", draws ? "1000000" : "0"}});
        }
        for (int i = 0; i < c.mainsOffline; i++)
            tree.Add("AC" + std::to_string(i), kMainsOffline);
        if (c.mainsOnline)
            tree.Add("ACON", kMainsOnline);

        // Declared before the source, whose callback refers to it, so it outlives the source.
        // Notices are appended, so one given twice would show up as doubled text.
        std::string notices;
        host::SysfsPowerSource source(tree.Root(), [&notices](std::string_view message) { notices += message; });
        EXPECT_EQ(source.Read(), c.expected) << c.name;
        // The second reading leaves out entries just as the first did but must add no further
        // notice.
        EXPECT_EQ(source.Read(), c.expected) << c.name << ", read again";
        const std::string told = c.leftOut ? "pellworth: device: the power-supply folder " + tree.Root().string() +
                                                 " holds more than " + std::to_string(kLimit) +
                                                 " entries; only the first " + std::to_string(kLimit) +
                                                 " listed are read, the rest are left out of the reading\n"
                                           : "";
        // An empty string is expected where the folder was read whole, so a needless notice fails
        // the row as well.
        EXPECT_EQ(notices, told) << c.name << ": said once, and only when something was left out";
    }
}

TEST(SysfsSourceTest, HasSystemBatteryOnlyForOneThatPowersTheMachine)
{
    // The answer depends on a battery being there, not on its level: CMB0 has no readable capacity
    // and still counts. Peripheral and absent batteries do not, and a missing folder means no
    // rather than an error.
    const struct {
        const char* name;
        std::function<void(SupplyTree&)> build;
        bool expected;
    } cases[] = {
        {"empty", [](SupplyTree&) {}, false},
        {"missing root", [](SupplyTree& t) { fs::remove_all(t.Root()); }, false},
        {"mains only", [](SupplyTree& t) { t.Add("AC", kMainsOnline); }, false},
        {"device battery only", [](SupplyTree& t) { t.Add("mouse", {{"type", "Battery"}, {"scope", "Device"}}); }, false},
        {"absent battery only", [](SupplyTree& t) { t.Add("BAT0", {{"type", "Battery"}, {"present", "0"}}); }, false},
        {"linked battery", [](SupplyTree& t) { t.AddLinked("BAT1", {{"type", "Battery"}, {"capacity", "40"}}); }, true},
        {"battery of unknown level", [](SupplyTree& t) { t.Add("CMB0", {{"type", "Battery"}}); }, true},
    };
    for (const auto& c : cases) {
        SupplyTree tree;
        c.build(tree);
        // Called on the class with the folder's path, so the question can be asked without making
        // a source first.
        EXPECT_EQ(host::SysfsPowerSource::HasSystemBattery(tree.Root()), c.expected) << c.name;
    }
}

}  // namespace

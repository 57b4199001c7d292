// The machine's real battery and chargers, from the kernel's power-supply
// class in sysfs (one folder a supply, one small file an attribute).
#pragma once

#include "host/power/power_source.h"
#include "host/power/sysfs_attribute.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr const char* kSystemPowerSupplyRoot = "/sys/class/power_supply";

class SysfsPowerSource final : public PowerSource {
public:
    // Entries of the root looked at in one reading: a machine has a
    // handful; a folder of thousands is read whole, and one beyond this is
    // read up to it, promptly, with a notice of what was left out.
    static constexpr std::size_t kMaxEntries = 2048;

    // Hears a whole message at a time.
    using Notices = std::function<void(std::string_view message)>;
    static Notices NoticesOnStandardError();

    // `notices` hears, once, that a reading left entries out (empty: nobody).
    explicit SysfsPowerSource(std::filesystem::path root = kSystemPowerSupplyRoot,
                              Notices notices = NoticesOnStandardError());

    // Whether root holds a battery that powers the machine (not a mouse's or
    // a headset's).
    static bool HasSystemBattery(const std::filesystem::path& root);

    // What keeps root from giving a reading, in words ("cannot be read: No
    // such file or directory", "holds no battery"), or nothing.
    static std::optional<std::string> Problem(const std::filesystem::path& root);

    // Entries of the root whose uevent files a source holds open between
    // readings: a machine has a few supplies; a folder of more is read by
    // opening each file every time.
    static constexpr std::size_t kMaxHeld = 16;

    // Fresh from the files on every call. The folder is listed each time;
    // while the listing stays the same (the same names, each the same entry),
    // each supply's uevent file, held open, is read again from its start,
    // as the kernel makes it afresh for each read.
    PowerReading Read() override;
    void DescribeInto(std::string& line) const override;

private:
    std::filesystem::path root_;
    Notices notices_;
    sysfs::HeldFolder held_;
    bool toldOfEntriesLeftOut_ = false;
};

}  // namespace host

// The soft-key bar record that SHCreateMenuBar reads from the program's
// resources (an RCDATA resource): all 16-bit words, the id of the MENU
// resource whose pop-ups are the keys' sub-menus (0 for none), the number of
// keys, then seven words a key. Read the same way on every platform that
// builds the bar itself.
#pragma once

#include "device.h"

#include <optional>
#include <span>
#include <vector>

namespace softkey {

struct SoftKeyButton {
    WORD image;     // I_IMAGENONE (0xFFFE) on a soft key
    WORD command;   // the WM_COMMAND id the key sends
    WORD state;     // TBSTATE_*
    WORD style;     // TBSTYLE_*
    WORD labelId;   // the string table id of the label
    WORD reserved;  // 0 in the shell's own examples
    WORD subMenu;   // index of the pop-up in the MENU resource, or 0xFFFF for none

    bool operator==(const SoftKeyButton&) const = default;
};

struct SoftKeyBarRecord {
    WORD menuId;
    std::vector<SoftKeyButton> buttons;

    bool operator==(const SoftKeyBarRecord&) const = default;
};

constexpr WORD kNoSubMenu = 0xFFFF;

// Nullopt unless the data is exactly one record: an even size, at least the
// two leading words, and exactly seven words for each key it counts.
std::optional<SoftKeyBarRecord> ParseSoftKeyBarRecord(std::span<const std::byte> data);

// Whether a phone's shell takes the record as a soft-key bar: at most two
// keys, none with an image. Anything else makes SHCreateMenuBar fail there.
bool IsSoftKeyBar(const SoftKeyBarRecord& record);

// The record a phone's SHCreateMenuBar accepts from the resource data, or
// nullopt with the error the call then reports: no resource, a malformed
// record, or one that is not a soft-key bar.
std::optional<SoftKeyBarRecord> ReadSoftKeyBar(std::span<const std::byte> data, DWORD& error);

}  // namespace softkey

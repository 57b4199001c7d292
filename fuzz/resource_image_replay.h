// The .res reader over arbitrary bytes: a resource image is either refused
// with an error that points inside it, or read into entries that all lie in
// it; the string tables of one that loads serve every id the same way in
// each of LoadStringW's forms, and every RCDATA entry, read as a soft-key
// bar record, is taken only when its size is exactly right.
#pragma once

#include "device.h"
#include "host/resources/module.h"
#include "host/resources/resource_file.h"
#include "soft_key_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace fuzz {

namespace resource_replay {

constexpr WORD kStringType = 6;
constexpr WORD kDataType = 10;
constexpr WCHAR kUntouched = 0xBEEF;

inline std::string CheckSoftKeyRecord(std::span<const std::byte> data)
{
    const std::optional<softkey::SoftKeyBarRecord> record = softkey::ParseSoftKeyBarRecord(data);
    if (record && data.size() != 4 + record->buttons.size() * 14)
        return "a soft-key record of " + std::to_string(data.size()) + " bytes read as " +
               std::to_string(record->buttons.size()) + " keys";
    if (!record && data.size() >= 4 && data.size() % 2 == 0) {
        const auto count = std::to_integer<std::size_t>(data[2]) | std::to_integer<std::size_t>(data[3]) << 8;
        if (data.size() == 4 + count * 14)
            return "a well-sized soft-key record of " + std::to_string(count) + " keys was refused";
    }
    return {};
}

// One id through the copying form at several sizes, against the pointer form.
inline std::string CheckString(HINSTANCE module, UINT id)
{
    const WCHAR* text = nullptr;
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length < 0 || (length > 0 && text == nullptr))
        return "string " + std::to_string(id) + ": pointer form gave " + std::to_string(length);
    for (int capacity : {1, 2, 7, length, length + 1, length + 8}) {
        if (capacity <= 0)
            continue;
        std::vector<WCHAR> buffer(static_cast<std::size_t>(capacity) + 4, kUntouched);
        const int copied = LoadStringW(module, id, buffer.data(), capacity);
        const int expected = std::min(length, capacity - 1);
        const std::string where = "string " + std::to_string(id) + " into " + std::to_string(capacity) + " units: ";
        if (copied != expected)
            return where + "copied " + std::to_string(copied) + ", expected " + std::to_string(expected);
        if (copied > 0 && (buffer[static_cast<std::size_t>(copied)] != 0 ||
                           std::memcmp(buffer.data(), text, static_cast<std::size_t>(copied) * sizeof(WCHAR)) != 0))
            return where + "the copy differs from the resource";
        for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
            if (buffer[i] != kUntouched)
                return where + "wrote past the buffer";
        }
    }
    return {};
}

}  // namespace resource_replay

// Empty when the reader's answers are sound, else what is wrong with them.
inline std::string ReplayResourceImage(std::span<const std::uint8_t> input)
{
    using namespace resource_replay;
    const auto image = std::as_bytes(input);

    if (std::string fault = CheckSoftKeyRecord(image); !fault.empty())
        return fault;

    const host::Result<host::ResourceFile> file = host::ResourceFile::Read(image);
    if (!file) {
        // The failure names the offset it was found at ("at offset 0x24").
        const std::string& message = file.Error().message;
        const std::size_t mark = message.find("at offset 0x");
        if (mark == std::string::npos || std::stoull(message.substr(mark + 12), nullptr, 16) > image.size())
            return "a failure with no offset inside an image of " + std::to_string(image.size()) + " bytes: " + message;
        return {};
    }

    std::vector<WORD> stringBlocks;
    for (const host::ResourceEntry& entry : file->Entries()) {
        if (entry.dataOffset > image.size() || entry.dataSize > image.size() - entry.dataOffset ||
            entry.dataOffset % 4 != 0)
            return "entry data at " + std::to_string(entry.dataOffset) + " + " + std::to_string(entry.dataSize) +
                   " in an image of " + std::to_string(image.size()) + " bytes";
        if (file->Data(entry).size() != entry.dataSize)
            return "entry data is not the size its header gives";
        const auto* type = std::get_if<std::uint16_t>(&entry.type);
        const auto* name = std::get_if<std::uint16_t>(&entry.name);
        if (type && name && *type == kDataType) {
            if (std::string fault = CheckSoftKeyRecord(file->FindData(kDataType, *name)); !fault.empty())
                return fault;
        }
        if (type && name && *type == kStringType)
            stringBlocks.push_back(*name);
    }

    // Modules live for the process, so only an image LoadStringW has
    // something to serve from is loaded.
    if (stringBlocks.empty())
        return {};
    const host::Result<HINSTANCE> loaded = host::LoadModule(image);
    if (!loaded)
        return "an image the reader accepts fails to load: " + loaded.Error().message;
    const HINSTANCE module = *loaded;
    if (module == nullptr || host::FindModule(module) == nullptr)
        return "a loaded image has no module";

    // Every id of each block, and its neighbours' first and last.
    for (WORD block : stringBlocks) {
        if (block == 0)
            continue;  // no id names block 0
        const UINT first = (UINT{block} - 1) * 16;
        for (UINT id = first == 0 ? 0 : first - 1; id <= first + 16; ++id) {
            if (std::string fault = CheckString(module, id); !fault.empty())
                return fault;
        }
    }
    return {};
}

}  // namespace fuzz

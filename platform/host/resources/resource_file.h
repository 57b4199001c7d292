// A compiled resource image (.res), as resource compilers write it: a 32-byte
// empty entry that marks the 32-bit format, then one entry a resource. Each
// entry is a header (data size, header size, type, name, then the fixed
// fields) followed by its data; headers and data start on DWORD boundaries.
// The host device reads a program's resources from such an image.
#pragma once

#include "host/base/result.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace host {

// A resource's type or name: a 16-bit number, or a string.
using ResourceName = std::variant<std::uint16_t, std::u16string>;

constexpr std::uint16_t kLanguageEnglishUnitedStates = 0x0409;

struct ResourceEntry {
    ResourceName type;
    ResourceName name;
    std::uint32_t dataVersion = 0;
    std::uint16_t memoryFlags = 0;
    std::uint16_t language = 0;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
    std::size_t dataOffset = 0;  // bytes from the start of the image
    std::size_t dataSize = 0;
};

// The checked contents of one image. It keeps its own copy of the bytes, so
// it stays valid however long the caller's buffer lives.
class ResourceFile {
public:
    // The image's entries, each checked to fit it. A malformed image fails
    // with a message that names what is wrong and where: "malformed resource
    // image at offset 0x24: ...", the offset in bytes from the image's start.
    static Result<ResourceFile> Read(std::span<const std::byte> image);

    // The resources in image order, without the leading empty entry.
    const std::vector<ResourceEntry>& Entries() const { return entries_; }

    // The entry of that numeric type and id: the English (United States) one
    // if there is one, else the first in any language; null if none.
    const ResourceEntry* Find(std::uint16_t type, std::uint16_t id) const;

    // An entry's data; empty for an entry that is not this image's.
    std::span<const std::byte> Data(const ResourceEntry& entry) const;

    // Find then Data: empty if there is no such resource.
    std::span<const std::byte> FindData(std::uint16_t type, std::uint16_t id) const;

    std::span<const std::byte> Image() const { return image_; }

private:
    explicit ResourceFile(std::span<const std::byte> image) : image_(image.begin(), image.end()) {}

    std::vector<std::byte> image_;
    std::vector<ResourceEntry> entries_;
};

}  // namespace host

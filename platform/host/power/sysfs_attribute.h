// Reading a power supply's attributes safely: whatever sits at a path (a
// FIFO, a folder, a huge or half-written file), the answer is a value or
// "cannot tell", at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace host::sysfs {

// Attribute values are one short line; anything longer is not one of ours.
inline constexpr std::size_t kMaxAttributeBytes = 128;
// A supply's uevent file holds every attribute; the kernel writes at most a
// page of it.
inline constexpr std::size_t kMaxUeventBytes = 4096;

// A whole decimal integer: an optional '-' and digits, nothing else, within
// int64. Empty text, spaces, '+', and trailing bytes are refused.
std::optional<int64_t> ParseInteger(std::string_view text);

// Reads the regular file at `path` (relative to the folder `folderFd`) whole
// into buffer, and gives its length; nothing when it cannot be opened, is not
// a regular file, or holds more than size - 1 bytes.
std::optional<std::size_t> ReadSmallFile(int folderFd, const char* path, char* buffer, std::size_t size);

// One supply's folder, an entry of the power-supply folder: its attributes
// from its uevent file, read whole in one go, where it has one, otherwise
// from the attribute files one by one.
class SupplyFolder {
public:
    // `name` is the entry's name in the folder open as `rootFd`; both must
    // outlive this.
    SupplyFolder(int rootFd, std::string_view name);
    SupplyFolder(const SupplyFolder&) = delete;
    SupplyFolder& operator=(const SupplyFolder&) = delete;

    // The attribute's value as its file holds it, without the one trailing
    // newline; nothing when the supply does not have it, or it is longer
    // than kMaxAttributeBytes. Good until the next call.
    std::optional<std::string_view> Attribute(std::string_view attribute);

    // Attribute then ParseInteger, kept only within [minimum, maximum].
    std::optional<int64_t> Integer(std::string_view attribute, int64_t minimum, int64_t maximum);

    // Whether the attributes come from the uevent file.
    bool ReadWhole() const { return whole_; }

private:
    std::optional<std::string_view> FromUevent(std::string_view attribute) const;
    std::optional<std::string_view> FromFile(std::string_view attribute);

    int rootFd_;
    // "NAME/" then the file's name: an entry's name is at most 255 bytes.
    char path_[256 + 1 + 64];
    std::size_t folderLength_ = 0;
    bool nameFits_ = false;
    bool whole_ = false;
    std::size_t ueventLength_ = 0;
    char uevent_[kMaxUeventBytes + 1];
    char value_[kMaxAttributeBytes + 1];
};

}  // namespace host::sysfs

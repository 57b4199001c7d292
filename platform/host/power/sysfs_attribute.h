// Reading a power supply's attributes safely: whatever sits at a path (a
// FIFO, a folder, a huge or half-written file), the answer is a value or
// "cannot tell", at once.
#pragma once

#include "host/base/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::sysfs {

// Attribute values are one short line; anything longer is not one of ours.
inline constexpr std::size_t kMaxAttributeBytes = 128;
// A supply's uevent file holds every attribute; the kernel writes at most a
// page of it.
inline constexpr std::size_t kMaxUeventBytes = 4096;

// A whole decimal integer: an optional '-' and digits, nothing else, within
// int64. Empty text, spaces, '+', and trailing bytes are refused.
std::optional<int64_t> ParseInteger(std::string_view text);

// The regular file at `path` (relative to the folder `folderFd`), opened to
// read; nothing (-1) when it cannot be opened or is not a regular file.
FileDescriptor OpenRegularFile(int folderFd, const char* path);

// The open regular file read whole from its start into buffer, and its
// length; nothing when the read fails or the file holds more than size - 1
// bytes. From the start each time, so a file held open reads afresh.
std::optional<std::size_t> ReadWhole(int fd, char* buffer, std::size_t size);

// OpenRegularFile then ReadWhole.
std::optional<std::size_t> ReadSmallFile(int folderFd, const char* path, char* buffer, std::size_t size);

// An entry of the power-supply folder as it was last listed, with its uevent
// file held open (-1 where it gave none), so the next reading can read it
// again without finding and opening it.
struct HeldEntry {
    std::string name;
    uint64_t inode = 0;
    bool folder = false;  // a folder or a link, which may be a supply's
    FileDescriptor uevent;
    uint64_t ueventDevice = 0;  // the file held, as it was found
    uint64_t ueventInode = 0;
};

// The power-supply folder held open between readings, with the entries its
// last listing gave.
struct HeldFolder {
    FileDescriptor folder;
    std::vector<HeldEntry> entries;
    bool holding = false;  // entries is the folder's whole listing
    // On sysfs a supply's files go only with the supply, and its leaving
    // changes the listing; elsewhere (a folder made to stand in for it) a
    // held file is checked for having been removed or replaced, and so is
    // the folder: its path may since lead to another (moved, or a link
    // pointed elsewhere), identified by these two.
    bool onSysfs = false;
    uint64_t device = 0;
    uint64_t inode = 0;
};

// One supply's folder, an entry of the power-supply folder: its attributes
// from its uevent file, read whole in one go, where it has one, otherwise
// from the attribute files one by one.
class SupplyFolder {
public:
    // `name` is the entry's name in the folder open as `rootFd`; both must
    // outlive this. With `keepUevent`, the uevent file, where it was read,
    // is left open there for the next reading (see the next constructor).
    SupplyFolder(int rootFd, std::string_view name, FileDescriptor* keepUevent = nullptr);
    // The same supply again, its uevent file read afresh from `heldUevent`
    // (one system call); HeldReadFailed says when that read failed, and
    // nothing is then known of it.
    SupplyFolder(int rootFd, std::string_view name, int heldUevent);
    SupplyFolder(const SupplyFolder&) = delete;
    SupplyFolder& operator=(const SupplyFolder&) = delete;

    // The attribute's value as its file holds it, without the one trailing
    // newline; nothing when the supply does not have it, or it is longer
    // than kMaxAttributeBytes. Good until the next call.
    std::optional<std::string_view> Attribute(std::string_view attribute);

    // Attribute then ParseInteger, kept only within [minimum, maximum].
    std::optional<int64_t> Integer(std::string_view attribute, int64_t minimum, int64_t maximum);

    // The attributes a power reading asks for, found in the uevent file in
    // one pass as it is read; any other is looked for when asked.
    static constexpr std::size_t kIndexedAttributes = 13;

    bool HeldReadFailed() const { return heldReadFailed_; }

private:
    // Takes the name in; false when it cannot be an entry's name.
    bool SetName(std::string_view name);
    void IndexUevent();

    std::optional<std::string_view> FromUevent(std::string_view attribute) const;
    std::optional<std::string_view> FromFile(std::string_view attribute);

    int rootFd_;
    // "NAME/" then the file's name: an entry's name is at most 255 bytes.
    char path_[256 + 1 + 64];
    std::size_t folderLength_ = 0;
    bool nameFits_ = false;
    bool whole_ = false;
    bool heldReadFailed_ = false;
    std::size_t ueventLength_ = 0;
    char uevent_[kMaxUeventBytes + 1];
    char value_[kMaxAttributeBytes + 1];
    struct Indexed {
        bool found = false;
        bool fits = false;  // no longer than kMaxAttributeBytes
        std::string_view value;
    };
    Indexed indexed_[kIndexedAttributes];
};

}  // namespace host::sysfs

// The files of the registry of running copies: their names and what an
// entry and a request hold. Every name is made by the registry from numbers
// only, and only such names are read or removed:
//   <pid>-<token>.sock           a copy's request channel (datagram socket)
//   <pid>-<token>-<serial>.win   one published window, flocked by its copy
//   <pid>-<token>-<serial>.new   an entry being written, flocked likewise
//   <hash>.claim                 a hard link to the entry of the first window
//                                of a class and title (hash: 16 hex digits
//                                of the folded names); linking fails while it
//                                exists, so one live copy at a time holds it
// An entry file holds, little-endian: the magic "PWCOPY1\n", pid (8 bytes),
// token (8), handle (8), class length and title length in UTF-16 units
// (4 each), then the class and the title in UTF-16. UTF-16 keeps any title,
// lone surrogates included, exactly as the window has it. A request is the
// magic "PWFRONT1" and the window's handle (8 bytes) as SetForegroundWindow
// takes it: handles are even, and the low bit set asks for the window's last
// active pop-up to come forward too.
#pragma once

#include "host/instances/instance_registry.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::registry {

inline constexpr size_t kEntryHeaderSize = 8 + 8 * 3 + 4 * 2;
inline constexpr size_t kMaxEntrySize =
    kEntryHeaderSize + 2 * (InstanceRegistry::kMaxClassNameLength + InstanceRegistry::kMaxTitleLength);
inline constexpr size_t kRequestSize = 8 + 8;

enum class FileKind { Channel, Entry, Pending, Claim };

// A claim's name carries its hash in `serial`, and no pid or token.
struct FileName {
    pid_t pid = 0;
    uint64_t token = 0;
    uint64_t serial = 0;
    FileKind kind = FileKind::Entry;
};

std::string Format(const FileName& name);
// Only names that this registry would have made, in their one spelling;
// anything else in the folder is not ours to read or remove.
std::optional<FileName> ParseFileName(std::string_view text);

struct EntryRecord {
    pid_t pid = 0;
    uint64_t token = 0;
    uint64_t handle = 0;
    std::u16string className;
    std::u16string title;
};

std::string EncodeEntry(const EntryRecord& record);
// Nullopt for anything but a whole, well-formed entry within the limits.
std::optional<EntryRecord> DecodeEntry(std::string_view bytes);
// The entry in the open file `fd`, read from where it stands.
std::optional<EntryRecord> ReadEntry(int fd);

struct RequestRecord {
    uint64_t handle = 0;
    bool withLastActivePopup = false;
};

std::string EncodeRequest(const RequestRecord& record);
// What a request asks for; nullopt for any other datagram.
std::optional<RequestRecord> DecodeRequest(std::string_view bytes);

// The claim's hash of a class and title.
uint64_t IdentityHash(std::u16string_view className, std::u16string_view title);

inline bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace host::registry

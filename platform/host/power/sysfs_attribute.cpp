#include "host/power/sysfs_attribute.h"

#include "host/base/file_descriptor.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host::sysfs {

namespace {

constexpr std::string_view kUeventPrefix = "POWER_SUPPLY_";

// Calls visit(key, value) for each POWER_SUPPLY_KEY=VALUE line of a uevent
// file, in order, until it returns true; other lines are passed over.
template <typename Visit>
void ForEachUeventEntry(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with(kUeventPrefix))
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        if (visit(line.substr(kUeventPrefix.size(), equals - kUeventPrefix.size()), line.substr(equals + 1)))
            return;
    }
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `key` is the uevent name of `attribute` ("energy_now" is ENERGY_NOW).
bool IsKeyOf(std::string_view key, std::string_view attribute)
{
    if (key.size() != attribute.size())
        return false;
    for (std::size_t i = 0; i < key.size(); i++)
        if (key[i] != Upper(attribute[i]))
            return false;
    return true;
}

// The attributes a reading asks for, found in one pass over a uevent file.
constexpr std::string_view kIndexed[] = {"type",       "scope",       "online",     "present",    "status",
                                         "capacity",   "energy_now",  "energy_full", "power_now", "charge_now",
                                         "charge_full", "current_now", "time_to_empty_now"};
static_assert(std::size(kIndexed) == SupplyFolder::kIndexedAttributes);

std::size_t IndexOf(std::string_view attribute)
{
    for (std::size_t i = 0; i < std::size(kIndexed); i++)
        if (kIndexed[i] == attribute)
            return i;
    return std::size(kIndexed);
}

}  // namespace

std::optional<int64_t> ParseInteger(std::string_view text)
{
    // from_chars takes a leading '-' but not '+' or spaces: exactly the form
    // the kernel writes.
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

FileDescriptor OpenRegularFile(int folderFd, const char* path)
{
    // Non-blocking, so that opening a FIFO with no writer returns at once; the
    // type check below then turns it away.
    FileDescriptor fd(::openat(folderFd, path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return fd;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileDescriptor();
    return fd;
}

std::optional<std::size_t> ReadWhole(int fd, char* buffer, std::size_t size)
{
    // The buffer's last byte tells an over-long file from a full one.
    std::size_t length = 0;
    while (length < size) {
        const std::size_t wanted = size - length;
        const ssize_t got = ::pread(fd, buffer + length, wanted, static_cast<off_t>(length));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        length += static_cast<std::size_t>(got);
        // A regular file reads short only at its end (a sysfs file gives
        // all it has to one read): no second read to hear so.
        if (static_cast<std::size_t>(got) < wanted)
            break;
    }
    if (length >= size)
        return std::nullopt;
    return length;
}

std::optional<std::size_t> ReadSmallFile(int folderFd, const char* path, char* buffer, std::size_t size)
{
    const FileDescriptor fd = OpenRegularFile(folderFd, path);
    if (!fd)
        return std::nullopt;
    return ReadWhole(fd.Get(), buffer, size);
}

bool SupplyFolder::SetName(std::string_view name)
{
    constexpr std::string_view kUevent = "uevent";
    // An entry's name has no '/' and at most 255 bytes; anything else is no
    // folder of the listing.
    if (name.empty() || name.size() > 255 || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    nameFits_ = true;
    std::memcpy(path_, name.data(), name.size());
    path_[name.size()] = '/';
    folderLength_ = name.size() + 1;
    std::memcpy(path_ + folderLength_, kUevent.data(), kUevent.size());
    path_[folderLength_ + kUevent.size()] = '\0';
    return true;
}

SupplyFolder::SupplyFolder(int rootFd, std::string_view name, FileDescriptor* keepUevent) : rootFd_(rootFd)
{
    if (!SetName(name))
        return;
    FileDescriptor uevent = OpenRegularFile(rootFd_, path_);
    if (!uevent)
        return;
    if (const auto length = ReadWhole(uevent.Get(), uevent_, sizeof uevent_)) {
        whole_ = true;
        ueventLength_ = *length;
        IndexUevent();
        if (keepUevent)
            *keepUevent = std::move(uevent);
    }
}

SupplyFolder::SupplyFolder(int rootFd, std::string_view name, int heldUevent) : rootFd_(rootFd)
{
    if (!SetName(name))
        return;
    if (const auto length = ReadWhole(heldUevent, uevent_, sizeof uevent_)) {
        whole_ = true;
        ueventLength_ = *length;
        IndexUevent();
    } else {
        heldReadFailed_ = true;
    }
}

void SupplyFolder::IndexUevent()
{
    // The first line of a key is its value.
    ForEachUeventEntry(std::string_view(uevent_, ueventLength_), [this](std::string_view key, std::string_view value) {
        for (std::size_t i = 0; i < std::size(kIndexed); i++) {
            if (IsKeyOf(key, kIndexed[i])) {
                if (!indexed_[i].found)
                    indexed_[i] = Indexed{true, value.size() <= kMaxAttributeBytes, value};
                break;
            }
        }
        return false;
    });
}

std::optional<std::string_view> SupplyFolder::FromUevent(std::string_view attribute) const
{
    if (const std::size_t i = IndexOf(attribute); i < std::size(kIndexed)) {
        if (!indexed_[i].found || !indexed_[i].fits)
            return std::nullopt;
        return indexed_[i].value;
    }
    // The first line of a key is its value.
    std::optional<std::string_view> found;
    ForEachUeventEntry(std::string_view(uevent_, ueventLength_), [&](std::string_view key, std::string_view value) {
        if (!IsKeyOf(key, attribute))
            return false;
        if (value.size() <= kMaxAttributeBytes)
            found = value;
        return true;
    });
    return found;
}

std::optional<std::string_view> SupplyFolder::FromFile(std::string_view attribute)
{
    if (!nameFits_ || attribute.size() >= sizeof path_ - folderLength_)
        return std::nullopt;
    std::memcpy(path_ + folderLength_, attribute.data(), attribute.size());
    path_[folderLength_ + attribute.size()] = '\0';
    const auto length = ReadSmallFile(rootFd_, path_, value_, sizeof value_);
    if (!length)
        return std::nullopt;
    std::string_view text(value_, *length);
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string_view> SupplyFolder::Attribute(std::string_view attribute)
{
    if (!whole_)
        return FromFile(attribute);
    if (const auto value = FromUevent(attribute))
        return value;
    // Kernels before 5.8 leave the type out of the uevent file; it has every
    // other attribute the supply has.
    if (attribute == "type")
        return FromFile(attribute);
    return std::nullopt;
}

std::optional<int64_t> SupplyFolder::Integer(std::string_view attribute, int64_t minimum, int64_t maximum)
{
    const std::optional<std::string_view> text = Attribute(attribute);
    if (!text)
        return std::nullopt;
    const std::optional<int64_t> value = ParseInteger(*text);
    if (!value || *value < minimum || *value > maximum)
        return std::nullopt;
    return value;
}

}  // namespace host::sysfs

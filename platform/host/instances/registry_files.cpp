// The registry's file names and the entry and request codecs.
#include "host/instances/registry_files.h"

#include "host/text/case_fold.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace host::registry {

namespace {

// Turns file names, window entries and activation requests into text or bytes and back. Each
// decoder accepts only what its encoder would write again unchanged, so names are checked by
// formatting the parsed result anew and entries by exact size. The codecs keep no state; only
// reading an entry touches a descriptor, whose bytes then pass through the same decoder. The
// identity hash supplies the number in a claim's name, so copies that publish the same class and
// title arrive at the same file.
constexpr std::string_view kEntryMagic = "PWCOPY1\n";

constexpr std::string_view kRequestMagic = "PWFRONT1";

// An entry's header is 8 bytes of magic, three 8-byte numbers and two 4-byte lengths, 40 in all.
// DecodeEntry reads these at fixed offsets, so a changed layout needs its offsets changed along
// with the sizes checked here.
static_assert(kEntryHeaderSize == kEntryMagic.size() + 8 * 3 + 4 * 2);
static_assert(kRequestSize == kRequestMagic.size() + 8);

std::string_view Extension(FileKind kind)
{
    switch (kind) {
    case FileKind::Channel:
        return ".sock";
    case FileKind::Entry:
        return ".win";
    case FileKind::Pending:
        return ".new";
    case FileKind::Claim:
        return ".claim";
    }
    return "";
}

// The whole text must be one number: empty text, trailing characters ("12x") and values too large
// for the type all give nullopt.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base)
{
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Shifting makes the byte order the same on every machine: 0x0102 in 2 bytes is written as 02 01.
// Bits above the given byte count are dropped.
void AppendLittleEndian(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Does no bounds check: callers must have compared the size first. The cast to unsigned char keeps
// a byte such as 0xFF from being sign-extended over the higher bits.
uint64_t ReadLittleEndian(std::string_view bytes, size_t offset, int count)
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint64_t{static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)])} << (8 * i);
    return value;
}

// `offset` is in bytes but `count` in 16-bit units. Unpaired surrogates pass through unchanged.
std::u16string ReadUnits(std::string_view bytes, size_t offset, size_t count)
{
    std::u16string units(count, u'\0');
    for (size_t i = 0; i < count; ++i)
        units[i] = static_cast<char16_t>(ReadLittleEndian(bytes, offset + 2 * i, 2));
    return units;
}

// At most limit + 1 bytes, so that an oversized file shows as oversized.
std::optional<std::string> ReadAtMost(int fd, size_t limit)
{
    std::string bytes(limit + 1, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // End of file; a short read before it only sends the loop round again.
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    // Drops the zero padding, so that the size is the number of bytes really read.
    bytes.resize(filled);
    return bytes;
}

}  // namespace

// Pid 12, token 0xab and serial 3 give "12-00000000000000ab-3.win" for an entry; a channel has no
// serial. The longest stem, some 48 characters, fits the buffer, so nothing is cut off.
std::string Format(const FileName& name)
{
    std::array<char, 64> text{};
    // Pid and token stay out of a claim's name: it has to be equal in every copy for their links
    // to collide.
    if (name.kind == FileKind::Claim) {
        int length = std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(name.serial));
        return std::string(text.data(), static_cast<size_t>(std::max(length, 0))) + ".claim";
    }
    int length = name.kind == FileKind::Channel
                     ? std::snprintf(text.data(), text.size(), "%d-%016llx", static_cast<int>(name.pid),
                                     static_cast<unsigned long long>(name.token))
                     : std::snprintf(text.data(), text.size(), "%d-%016llx-%llu", static_cast<int>(name.pid),
                                     static_cast<unsigned long long>(name.token),
                                     static_cast<unsigned long long>(name.serial));
    std::string result(text.data(), static_cast<size_t>(std::max(length, 0)));
    result += Extension(name.kind);
    return result;
}

std::optional<FileName> ParseFileName(std::string_view text)
{
    if (text.size() > 64)
        return std::nullopt;
    FileName name;
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string_view extension = text.substr(dot);
    if (extension == Extension(FileKind::Channel))
        name.kind = FileKind::Channel;
    else if (extension == Extension(FileKind::Entry))
        name.kind = FileKind::Entry;
    else if (extension == Extension(FileKind::Pending))
        name.kind = FileKind::Pending;
    else if (extension == Extension(FileKind::Claim))
        name.kind = FileKind::Claim;
    else
        return std::nullopt;
    std::string_view body = text.substr(0, dot);
    // A claim is named by its class and title's hash alone.
    if (name.kind == FileKind::Claim) {
        // The size is checked first because the parser would also take fewer digits. Upper-case
        // hex gets past it and is refused by the comparison with Format below.
        std::optional<uint64_t> hash = body.size() == 16 ? ParseNumber<uint64_t>(body, 16) : std::nullopt;
        if (!hash)
            return std::nullopt;
        name.serial = *hash;
        if (Format(name) != text)
            return std::nullopt;
        return name;
    }

    size_t firstDash = body.find('-');
    if (firstDash == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = body.substr(firstDash + 1);
    std::string_view tokenText = rest;
    // A channel's name has no serial, so zero stands in and passes the check below; for the other
    // kinds a failed parse replaces it with nullopt.
    std::optional<uint64_t> serial = 0;
    if (name.kind != FileKind::Channel) {
        size_t secondDash = rest.find('-');
        if (secondDash == std::string_view::npos)
            return std::nullopt;
        tokenText = rest.substr(0, secondDash);
        serial = ParseNumber<uint64_t>(rest.substr(secondDash + 1), 10);
    }
    std::optional<int> pid = ParseNumber<int>(body.substr(0, firstDash), 10);
    std::optional<uint64_t> token = ParseNumber<uint64_t>(tokenText, 16);
    if (!pid || *pid <= 0 || !token || *token == 0 || !serial)
        return std::nullopt;
    name.pid = static_cast<pid_t>(*pid);
    name.token = *token;
    name.serial = *serial;
    // One spelling per name: no leading zeros, no upper-case hex.
    if (Format(name) != text)
        return std::nullopt;
    return name;
}

std::string EncodeEntry(const EntryRecord& record)
{
    std::string out(kEntryMagic);
    AppendLittleEndian(out, static_cast<uint64_t>(record.pid), 8);
    AppendLittleEndian(out, record.token, 8);
    AppendLittleEndian(out, record.handle, 8);
    // Lengths count UTF-16 units, not bytes. A class of 2 units and a title of 1 make an entry of
    // 40 + 2 * 3 = 46 bytes.
    AppendLittleEndian(out, record.className.size(), 4);
    AppendLittleEndian(out, record.title.size(), 4);
    for (char16_t unit : record.className)
        AppendLittleEndian(out, unit, 2);
    for (char16_t unit : record.title)
        AppendLittleEndian(out, unit, 2);
    return out;
}

std::optional<EntryRecord> DecodeEntry(std::string_view bytes)
{
    // The lower bound must come before any field is read, as the reads below rely on a full
    // header.
    if (bytes.size() < kEntryHeaderSize || bytes.size() > kMaxEntrySize ||
        bytes.substr(0, kEntryMagic.size()) != kEntryMagic)
        return std::nullopt;
    size_t offset = kEntryMagic.size();
    uint64_t pid = ReadLittleEndian(bytes, offset, 8);
    uint64_t token = ReadLittleEndian(bytes, offset + 8, 8);
    uint64_t handle = ReadLittleEndian(bytes, offset + 16, 8);
    uint64_t classLength = ReadLittleEndian(bytes, offset + 24, 4);
    uint64_t titleLength = ReadLittleEndian(bytes, offset + 28, 4);
    // The lengths are held to their limits before they are used in the sum. Exact equality refuses
    // both a truncated entry and one with bytes left over, and the pid's bound keeps it positive
    // after the cast.
    if (pid == 0 || pid > 0x7FFFFFFF || classLength > InstanceRegistry::kMaxClassNameLength ||
        titleLength > InstanceRegistry::kMaxTitleLength ||
        bytes.size() != kEntryHeaderSize + 2 * (classLength + titleLength))
        return std::nullopt;
    EntryRecord record;
    record.pid = static_cast<pid_t>(pid);
    record.token = token;
    record.handle = handle;
    // Both lengths are bounded above, so they fit a 32-bit size_t.
    const auto classUnits = static_cast<size_t>(classLength);
    const auto titleUnits = static_cast<size_t>(titleLength);
    record.className = ReadUnits(bytes, kEntryHeaderSize, classUnits);
    // The title follows the class directly: after a class of 2 units it starts at byte 44.
    record.title = ReadUnits(bytes, kEntryHeaderSize + 2 * classUnits, titleUnits);
    return record;
}

// Reads from the descriptor's current position and moves it. A failed read and a malformed entry
// both give nullopt, and a file over the limit arrives one byte too long for DecodeEntry to
// accept.
std::optional<EntryRecord> ReadEntry(int fd)
{
    std::optional<std::string> bytes = ReadAtMost(fd, kMaxEntrySize);
    return bytes ? DecodeEntry(*bytes) : std::nullopt;
}

std::string EncodeRequest(const RequestRecord& record)
{
    std::string out(kRequestMagic);
    // The handle's low bit carries the pop-up choice: 0x1234 with the pop-up goes out as 0x1235. A
    // low bit set in the handle itself is lost.
    AppendLittleEndian(out, (record.handle & ~uint64_t{1}) | (record.withLastActivePopup ? 1 : 0), 8);
    return out;
}

std::optional<RequestRecord> DecodeRequest(std::string_view bytes)
{
    if (bytes.size() != kRequestSize || bytes.substr(0, kRequestMagic.size()) != kRequestMagic)
        return std::nullopt;
    // Splits the two again: 0x1235 becomes handle 0x1234 with the pop-up asked for.
    const uint64_t asked = ReadLittleEndian(bytes, kRequestMagic.size(), 8);
    return RequestRecord{asked & ~uint64_t{1}, (asked & 1) != 0};
}

// FNV-1a over the class and title as they compare (folded), the class's
// length first so that no split of the same units gives the same hash.
uint64_t IdentityHash(std::u16string_view className, std::u16string_view title)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    // Feeds in the low 16 bits of a value, low byte first. Copies find each other's claims only if
    // they hash alike, so a change to this order would part them.
    auto add = [&hash](uint64_t unit) {
        for (int i = 0; i < 2; ++i) {
            hash ^= (unit >> (8 * i)) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    };
    // Two calls, as each takes only 16 bits. Without the length, "ab" + "c" and "a" + "bc" would
    // feed in the same bytes; with it, one starts with 2 and the other with 1.
    add(className.size() & 0xFFFF);
    add(className.size() >> 16);
    for (char16_t unit : className)
        add(FoldCase(unit));
    for (char16_t unit : title)
        add(FoldCase(unit));
    // Different pairs can still share a hash, so an equal claim name alone does not prove equal
    // names.
    return hash;
}

}  // namespace host::registry

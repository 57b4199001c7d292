// Reading a .res image. Every size and offset read from the image is checked
// against what is left of it before it is used, in a form that cannot
// overflow, so a damaged image ends in a failure, never in a read past its
// end.
#include "host/resources/resource_file.h"

#include <cstdio>
#include <optional>

namespace host {

namespace {

constexpr std::size_t kEmptyEntrySize = 32;
// DataSize and HeaderSize, which open every header.
constexpr std::size_t kSizeFieldsSize = 8;
// DataVersion, MemoryFlags, LanguageId, Version and Characteristics, which
// close every header.
constexpr std::size_t kFixedFieldsSize = 16;
// Two numeric names between them: the smallest possible header.
constexpr std::size_t kSmallestHeaderSize = kSizeFieldsSize + 4 + 4 + kFixedFieldsSize;
constexpr std::uint16_t kNumericNameMark = 0xFFFF;

constexpr std::size_t AlignToDword(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

std::string Hex(std::size_t value)
{
    char text[2 + 2 * sizeof(std::size_t) + 1];
    std::snprintf(text, sizeof text, "0x%zx", value);
    return text;
}

// What is wrong with the image and where, in bytes from its start.
Failure Malformed(const std::string& problem, std::size_t offset)
{
    return host::Fail("malformed resource image at offset " + Hex(offset) + ": " + problem);
}

// Little-endian fields of the image; the caller has checked the bounds.
class ImageBytes {
public:
    explicit ImageBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::size_t Size() const { return bytes_.size(); }

    std::uint16_t Word(std::size_t offset) const
    {
        return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes_[offset]) |
                                          std::to_integer<unsigned>(bytes_[offset + 1]) << 8);
    }

    std::uint32_t Dword(std::size_t offset) const
    {
        return static_cast<std::uint32_t>(Word(offset)) | static_cast<std::uint32_t>(Word(offset + 2)) << 16;
    }

private:
    std::span<const std::byte> bytes_;
};

// Reads one entry's header and finds its data, or says what is wrong with it.
class EntryParser {
public:
    EntryParser(const ImageBytes& image, std::size_t offset) : image_(image), start_(offset) {}

    Result<ResourceEntry> Parse()
    {
        const std::size_t left = image_.Size() - start_;
        if (left < kSizeFieldsSize)
            return Malformed("truncated entry: " + std::to_string(left) + " bytes left, a header needs at least " +
                                 std::to_string(kSmallestHeaderSize),
                             start_);

        const std::size_t dataSize = image_.Dword(start_);
        const std::size_t headerSize = image_.Dword(start_ + 4);
        if (headerSize < kSmallestHeaderSize || headerSize % 4 != 0)
            return Malformed("bad header size " + Hex(headerSize) + " (a header is at least " +
                                 Hex(kSmallestHeaderSize) + " bytes and a multiple of 4)",
                             start_ + 4);
        if (headerSize > left)
            return Malformed("header size " + Hex(headerSize) + " runs past the end of the image (" + Hex(left) +
                                 " bytes left)",
                             start_ + 4);
        headerEnd_ = start_ + headerSize;

        ResourceEntry entry;
        std::size_t position = start_ + kSizeFieldsSize;
        Result<ResourceName> type = ReadName(position, "type");
        if (!type)
            return type.Error();
        entry.type = *std::move(type);
        Result<ResourceName> name = ReadName(position, "name");
        if (!name)
            return name.Error();
        entry.name = *std::move(name);
        position = AlignToDword(position);
        if (position + kFixedFieldsSize != headerEnd_)
            return Malformed("header size " + Hex(headerSize) + " does not match its fields, which take " +
                                 Hex(position + kFixedFieldsSize - start_) + " bytes",
                             start_ + 4);

        entry.dataVersion = image_.Dword(position);
        entry.memoryFlags = image_.Word(position + 4);
        entry.language = image_.Word(position + 6);
        entry.version = image_.Dword(position + 8);
        entry.characteristics = image_.Dword(position + 12);

        const std::size_t dataLeft = image_.Size() - headerEnd_;
        if (dataSize > dataLeft)
            return Malformed("data size " + Hex(dataSize) + " runs past the end of the image (" + Hex(dataLeft) +
                                 " bytes left)",
                             start_);
        entry.dataOffset = headerEnd_;
        entry.dataSize = dataSize;

        // The last entry may end without its padding; anything else that
        // stops short of a DWORD boundary is a truncated image.
        const std::size_t dataEnd = headerEnd_ + dataSize;
        next_ = AlignToDword(dataEnd);
        if (next_ > image_.Size()) {
            if (dataEnd != image_.Size())
                return Malformed("truncated padding after the data", dataEnd);
            next_ = image_.Size();
        }
        return entry;
    }

    // Where the next entry starts: after this one's data and padding.
    std::size_t Next() const { return next_; }

private:
    // A numeric name (0xFFFF then the number) or a NUL-terminated UTF-16
    // name, inside the header.
    Result<ResourceName> ReadName(std::size_t& position, const char* what) const
    {
        if (headerEnd_ - position < 2)
            return Malformed(std::string("the ") + what + " runs past the end of its header", position);
        const std::uint16_t first = image_.Word(position);
        if (first == kNumericNameMark) {
            if (headerEnd_ - position < 4)
                return Malformed(std::string("the numeric ") + what + " runs past the end of its header", position);
            const std::uint16_t number = image_.Word(position + 2);
            position += 4;
            return ResourceName(number);
        }
        if (first == 0)
            return Malformed(std::string("the ") + what + " is an empty name", position);

        std::u16string name;
        for (std::size_t at = position; headerEnd_ - at >= 2; at += 2) {
            const std::uint16_t unit = image_.Word(at);
            if (unit == 0) {
                position = at + 2;
                return ResourceName(std::move(name));
            }
            name.push_back(static_cast<char16_t>(unit));
        }
        return Malformed(std::string("the ") + what + " runs to the end of its header with no terminating NUL",
                         position);
    }

    const ImageBytes& image_;
    std::size_t start_;
    std::size_t headerEnd_ = 0;
    std::size_t next_ = 0;
};

// The 32-bit format opens with an entry of no data whose type and name are
// both the number 0; a 16-bit image or any other file does not.
Result<void> CheckEmptyEntry(const ImageBytes& image)
{
    if (image.Size() < kEmptyEntrySize)
        return Malformed("truncated: " + std::to_string(image.Size()) +
                             " bytes, shorter than the 32-byte empty entry that opens a resource image",
                         0);
    const bool isEmptyEntry = image.Dword(0) == 0 && image.Dword(4) == kEmptyEntrySize &&
                              image.Word(8) == kNumericNameMark && image.Word(10) == 0 &&
                              image.Word(12) == kNumericNameMark && image.Word(14) == 0;
    if (!isEmptyEntry)
        return Malformed("not a 32-bit resource image: it does not open with the 32-byte empty entry", 0);
    return {};
}

std::optional<std::uint16_t> NumberOf(const ResourceName& name)
{
    if (const auto* number = std::get_if<std::uint16_t>(&name))
        return *number;
    return std::nullopt;
}

}  // namespace

Result<ResourceFile> ResourceFile::Read(std::span<const std::byte> image)
{
    ResourceFile file(image);
    const ImageBytes bytes(file.image_);
    if (Result<void> opening = CheckEmptyEntry(bytes); !opening)
        return opening.Error();
    for (std::size_t offset = kEmptyEntrySize; offset < bytes.Size();) {
        EntryParser parser(bytes, offset);
        Result<ResourceEntry> entry = parser.Parse();
        if (!entry)
            return entry.Error();
        file.entries_.push_back(*std::move(entry));
        offset = parser.Next();
    }
    return file;
}

const ResourceEntry* ResourceFile::Find(std::uint16_t type, std::uint16_t id) const
{
    const ResourceEntry* anyLanguage = nullptr;
    for (const ResourceEntry& entry : entries_) {
        if (NumberOf(entry.type) != type || NumberOf(entry.name) != id)
            continue;
        if (entry.language == kLanguageEnglishUnitedStates)
            return &entry;
        if (!anyLanguage)
            anyLanguage = &entry;
    }
    return anyLanguage;
}

std::span<const std::byte> ResourceFile::Data(const ResourceEntry& entry) const
{
    const std::span<const std::byte> image(image_);
    if (entry.dataOffset > image.size() || entry.dataSize > image.size() - entry.dataOffset)
        return {};
    return image.subspan(entry.dataOffset, entry.dataSize);
}

std::span<const std::byte> ResourceFile::FindData(std::uint16_t type, std::uint16_t id) const
{
    const ResourceEntry* entry = Find(type, id);
    return entry ? Data(*entry) : std::span<const std::byte>();
}

}  // namespace host

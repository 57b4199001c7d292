// Builds small .res images in memory, laid out as a resource compiler lays
// them out, for tests that need an image the program's own script does not
// give: other languages, names, damaged string tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

namespace test {

using Bytes = std::vector<std::byte>;
using Name = std::variant<std::uint16_t, std::u16string>;

inline void AppendWord(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::byte>(value & 0xFF));
    out.push_back(static_cast<std::byte>(value >> 8 & 0xFF));
}

inline void AppendDword(Bytes& out, std::uint32_t value)
{
    AppendWord(out, value & 0xFFFF);
    AppendWord(out, value >> 16);
}

inline void PadToDword(Bytes& out)
{
    while (out.size() % 4 != 0)
        out.push_back(std::byte{0});
}

inline void AppendName(Bytes& out, const Name& name)
{
    if (const auto* number = std::get_if<std::uint16_t>(&name)) {
        AppendWord(out, 0xFFFF);
        AppendWord(out, *number);
        return;
    }
    for (char16_t unit : std::get<std::u16string>(name))
        AppendWord(out, unit);
    AppendWord(out, 0);
}

// The 32-byte empty entry that opens every image.
inline Bytes EmptyEntry()
{
    Bytes out;
    AppendDword(out, 0);
    AppendDword(out, 32);
    AppendName(out, std::uint16_t{0});
    AppendName(out, std::uint16_t{0});
    for (int i = 0; i < 4; ++i)
        AppendDword(out, 0);
    return out;
}

class ImageBuilder {
public:
    ImageBuilder() : image_(EmptyEntry()) {}

    ImageBuilder& Add(const Name& type, const Name& name, std::uint16_t language, const Bytes& data)
    {
        Bytes names;
        AppendName(names, type);
        AppendName(names, name);
        PadToDword(names);
        AppendDword(image_, static_cast<std::uint32_t>(data.size()));
        AppendDword(image_, static_cast<std::uint32_t>(8 + names.size() + 16));
        image_.insert(image_.end(), names.begin(), names.end());
        AppendDword(image_, 0);       // DataVersion
        AppendWord(image_, 0x1030);   // MemoryFlags
        AppendWord(image_, language);
        AppendDword(image_, 0);       // Version
        AppendDword(image_, 0);       // Characteristics
        image_.insert(image_.end(), data.begin(), data.end());
        PadToDword(image_);
        return *this;
    }

    Bytes Build() const { return image_; }

private:
    Bytes image_;
};

// One block of a string table: sixteen entries, each a length word and its
// units, stored as given (no NUL added).
inline Bytes StringBlock(const std::vector<std::u16string>& entries)
{
    Bytes out;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::u16string text = i < entries.size() ? entries[i] : std::u16string();
        AppendWord(out, static_cast<std::uint32_t>(text.size()));
        for (char16_t unit : text)
            AppendWord(out, unit);
    }
    return out;
}

inline Bytes Words(std::initializer_list<std::uint16_t> words)
{
    Bytes out;
    for (std::uint16_t word : words)
        AppendWord(out, word);
    return out;
}

}  // namespace test

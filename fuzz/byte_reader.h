// Reads a fuzzer's input as a stream of small decisions. Past the end every
// read gives zero, so a driver never has to check how much is left before
// asking; it stops when Empty() says the input is used up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> input) : input_(input) {}

    bool Empty() const { return position_ >= input_.size(); }

    std::uint8_t Byte() { return Empty() ? std::uint8_t{0} : input_[position_++]; }

    std::uint16_t Word()
    {
        const unsigned low = Byte();
        return static_cast<std::uint16_t>(low | unsigned{Byte()} << 8);
    }

    std::uint32_t Dword()
    {
        const std::uint32_t low = Word();
        return low | std::uint32_t{Word()} << 16;
    }

    // A value in [0, count); count must not be 0.
    std::size_t Below(std::size_t count) { return Byte() % count; }

    template <typename T, std::size_t N>
    const T& Pick(const T (&choices)[N])
    {
        return choices[Below(N)];
    }

    // What is left, all at once.
    std::span<const std::uint8_t> Rest()
    {
        std::span<const std::uint8_t> rest = input_.subspan(position_);
        position_ = input_.size();
        return rest;
    }

private:
    std::span<const std::uint8_t> input_;
    std::size_t position_ = 0;
};

// Bytes in pairs as UTF-16 units, low byte first; an odd last byte is dropped.
inline std::u16string UnitsOf(std::span<const std::uint8_t> bytes)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    return units;
}

}  // namespace fuzz

#include "soft_key_record.h"

#include <cstddef>

namespace softkey {

namespace {

constexpr std::size_t kWordsPerButton = 7;
constexpr std::size_t kLeadingWords = 2;  // the menu id and the key count

// Next does not check bounds, so the caller must have made sure that enough bytes remain.
class WordReader {
public:
    explicit WordReader(std::span<const std::byte> data) : data_(data) {}

    // Little-endian, as the resource compiler writes the words.
    WORD Next()
    {
        const auto low = std::to_integer<unsigned>(data_[position_]);
        const auto high = std::to_integer<unsigned>(data_[position_ + 1]);
        position_ += 2;
        return static_cast<WORD>(low | high << 8);
    }

private:
    std::span<const std::byte> data_;
    std::size_t position_ = 0;
};

}  // namespace

std::optional<SoftKeyBarRecord> ParseSoftKeyBarRecord(std::span<const std::byte> data)
{
    if (data.size() % 2 != 0 || data.size() / 2 < kLeadingWords)
        return std::nullopt;
    WordReader words(data);
    SoftKeyBarRecord record{words.Next(), {}};
    const std::size_t count = words.Next();
    // Must pass before the loop, which reads without checks. Two keys need 2 + 2 * 7 = 16 words,
    // or 32 bytes.
    if (data.size() / 2 - kLeadingWords != count * kWordsPerButton)
        return std::nullopt;

    record.buttons.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        SoftKeyButton button{};
        // The order of these reads is the record's layout.
        button.image = words.Next();
        button.command = words.Next();
        button.state = words.Next();
        button.style = words.Next();
        button.labelId = words.Next();
        button.reserved = words.Next();
        button.subMenu = words.Next();
        record.buttons.push_back(button);
    }
    return record;
}

// A bar with no keys passes.
bool IsSoftKeyBar(const SoftKeyBarRecord& record)
{
    constexpr size_t kMostSoftKeys = 2;
    if (record.buttons.size() > kMostSoftKeys)
        return false;
    // I_IMAGENONE is negative; without the cast to WORD, no 16-bit image could equal it.
    for (const SoftKeyButton& button : record.buttons)
        if (button.image != static_cast<WORD>(I_IMAGENONE))
            return false;
    return true;
}

// The error is written only on failure.
std::optional<SoftKeyBarRecord> ReadSoftKeyBar(std::span<const std::byte> data, DWORD& error)
{
    std::optional<SoftKeyBarRecord> record = ParseSoftKeyBarRecord(data);
    if (!record) {
        error = data.empty() ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_INVALID_PARAMETER;
        return std::nullopt;
    }
    if (!IsSoftKeyBar(*record)) {
        error = ERROR_INVALID_PARAMETER;
        return std::nullopt;
    }
    return record;
}

}  // namespace softkey

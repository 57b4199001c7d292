// FormatMessageW over an arbitrary template, with its arguments as a va_list
// or as an array. Every slot the template can name holds a pointer to a
// NUL-terminated string (wide, and narrow too, read a byte at a time), so
// whichever way an insert reads a slot it reads valid memory; read as a
// number, a slot is the string's address.
#pragma once

#include "byte_reader.h"
#include "device.h"
#include "host/text/format_message.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

namespace format_replay {

constexpr WCHAR kUntouched = 0xBEEF;
constexpr DWORD kUntouchedError = 0xE0E0E0E0;
constexpr std::size_t kGuardUnits = 8;
// Every slot a template can name, and a few more.
constexpr std::size_t kSlots = host::message::kLastSlot + 3;

inline constexpr const char16_t* kStrings[] = {u"7", u"-12", u"", u"0", u"text", u"4294967295", u"a b\tc", u"\r\n"};
constexpr std::size_t kStringCount = std::size(kStrings);

inline DWORD FormatThroughList(DWORD flags, LPCWSTR messageTemplate, LPWSTR buffer, DWORD size, ...)
{
    va_list arguments;
    va_start(arguments, size);
    const DWORD result = FormatMessageW(flags, messageTemplate, 0, 0, buffer, size, &arguments);
    va_end(arguments);
    return result;
}

template <std::size_t... Slot>
DWORD FormatWithStringList(DWORD flags, LPCWSTR messageTemplate, LPWSTR buffer, DWORD size,
                           std::index_sequence<Slot...>)
{
    return FormatThroughList(flags, messageTemplate, buffer, size, kStrings[Slot % kStringCount]...);
}

inline DWORD FormatWithStringArray(DWORD flags, LPCWSTR messageTemplate, LPWSTR buffer, DWORD size)
{
    std::array<DWORD_PTR, kSlots> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i] = reinterpret_cast<DWORD_PTR>(kStrings[i % kStringCount]);
    return FormatMessageW(flags | FORMAT_MESSAGE_ARGUMENT_ARRAY, messageTemplate, 0, 0, buffer, size,
                          reinterpret_cast<va_list*>(slots.data()));
}

struct Call {
    DWORD flags = 0;  // FORMAT_MESSAGE_FROM_STRING and the others
    bool array = false;
    DWORD size = 0;
    std::u16string messageTemplate;
};

struct Outcome {
    DWORD result = 0;
    DWORD error = 0;
    std::vector<WCHAR> units;  // the buffer and its guard
};

inline Outcome Run(const Call& call, DWORD size)
{
    Outcome outcome;
    outcome.units.assign(std::size_t{size} + kGuardUnits, kUntouched);
    SetLastError(kUntouchedError);
    outcome.result = call.array
                         ? FormatWithStringArray(call.flags, call.messageTemplate.c_str(), outcome.units.data(), size)
                         : FormatWithStringList(call.flags, call.messageTemplate.c_str(), outcome.units.data(), size,
                                                std::make_index_sequence<kSlots>{});
    outcome.error = GetLastError();
    return outcome;
}

inline std::string Check(const Outcome& outcome, DWORD size)
{
    const std::string where = "into " + std::to_string(size) + " units, result " + std::to_string(outcome.result) +
                              ", error " + std::to_string(outcome.error) + ": ";
    for (std::size_t i = size; i < outcome.units.size(); ++i) {
        if (outcome.units[i] != kUntouched)
            return where + "wrote past the buffer";
    }
    if (outcome.result != 0) {
        if (outcome.result >= size || outcome.units[outcome.result] != 0)
            return where + "the text and its NUL do not fit the length returned";
        return {};
    }
    const auto begin = outcome.units.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(size);
    switch (outcome.error) {
    case ERROR_INVALID_PARAMETER:
        if (std::find_if(begin, end, [](WCHAR unit) { return unit != kUntouched; }) != end)
            return where + "a refused call wrote into the buffer";
        return {};
    case ERROR_INSUFFICIENT_BUFFER:
        if (size > 0 && std::find(begin, end, WCHAR{0}) == end)
            return where + "text that did not fit was left without a NUL";
        return {};
    case ERROR_NO_WORK_DONE:
        if (size > 0 && outcome.units[0] != 0)
            return where + "an empty message was not left empty";
        return {};
    default:
        return where + "failed without a known error";
    }
}

}  // namespace format_replay

// Empty when FormatMessageW's answer is sound, else what is wrong with it.
// The input: a flags byte, a width byte, the buffer size, then the template
// as UTF-16 units (up to the first NUL).
inline std::string ReplayFormatMessage(std::span<const std::uint8_t> input)
{
    using namespace format_replay;
    ByteReader in(input);
    const std::uint8_t choice = in.Byte();
    const std::uint8_t width = in.Byte();
    Call call;
    call.flags = FORMAT_MESSAGE_FROM_STRING;
    if (choice & 0x01)
        call.flags |= FORMAT_MESSAGE_IGNORE_INSERTS;
    if (choice & 0x02)
        call.flags |= width;  // FORMAT_MESSAGE_MAX_WIDTH_MASK
    call.array = (choice & 0x04) != 0;
    if ((choice & 0x18) == 0x18)
        call.flags |= FORMAT_MESSAGE_ALLOCATE_BUFFER;  // refused by the host: the buffer stays untouched
    // Small sizes most of the time, where the edges are.
    const std::uint16_t sizeWord = in.Word();
    call.size = (choice & 0x20) ? sizeWord % 2048u : sizeWord % 24u;
    call.messageTemplate = UnitsOf(in.Rest());

    const Outcome outcome = Run(call, call.size);
    if (std::string fault = Check(outcome, call.size); !fault.empty())
        return fault;

    // What fits a buffer fits a larger one, unchanged.
    if (outcome.result != 0) {
        const DWORD larger = call.size + 64;
        const Outcome again = Run(call, larger);
        if (std::string fault = Check(again, larger); !fault.empty())
            return fault;
        if (again.result != outcome.result ||
            !std::equal(outcome.units.begin(), outcome.units.begin() + outcome.result, again.units.begin()))
            return "the same call into " + std::to_string(larger) + " units gives other text";
    }
    return {};
}

}  // namespace fuzz

// The terminal's key decoder fed arbitrary bytes, as a terminal (or anything
// on the other end of the terminal's line) may send them. The first byte
// chooses the locale (bit 0: UTF-8) and how the rest is split into reads;
// the rest is what the terminal sent. The decoder must:
// - give the same keys however the bytes are split into reads (all in one,
//   one byte a read, or reads of the lengths the first byte picks), each
//   read within the Esc delay;
// - hold nothing back that it does not own up to: once it says nothing is
//   pending, the delay passing adds no key, and after the delay nothing is
//   pending;
// - give no more keys than it was given bytes, each a key of the phone, or a
//   character that is a Unicode scalar value and no control byte.
#pragma once

#include "host/terminal/key_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

namespace key_replay {

using Keys = std::vector<host::TerminalKey>;

inline std::string CodePoint(char32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

inline std::string Describe(const Keys& keys)
{
    std::string out;
    for (const host::TerminalKey& key : keys) {
        out += key.kind == host::TerminalKey::Kind::Character ? CodePoint(key.character)
                                                              : "kind " + std::to_string(static_cast<int>(key.kind));
        out += ' ';
    }
    return out.empty() ? "(none)" : out;
}

// The keys of `bytes` in reads of the lengths `readLength` gives in turn;
// empty `fault` unless the decoder broke its word about what is pending.
template <typename ReadLength>
Keys Decode(bool utf8, std::span<const std::uint8_t> bytes, ReadLength readLength, std::string& fault)
{
    host::KeyDecoder decoder(utf8);
    Keys keys;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = std::min(readLength(), bytes.size() - at);
        decoder.Push(bytes.subspan(at, length), keys);
        at += length;
        if (!decoder.Pending() && fault.empty()) {
            // Nothing pending: the delay passing may add nothing.
            host::KeyDecoder copy = decoder;
            Keys late;
            copy.Expire(late);
            if (!late.empty())
                fault = "after " + std::to_string(at) + " bytes nothing was pending, yet the delay gave " +
                        Describe(late);
        }
    }
    decoder.Expire(keys);
    if (decoder.Pending() && fault.empty())
        fault = "something is still pending after the delay";
    return keys;
}

inline bool IsUnicodeScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace key_replay

// Empty when the decoder kept its contract for `data`, else what went wrong.
inline std::string ReplayKeyDecoder(std::span<const std::uint8_t> data)
{
    using namespace key_replay;
    if (data.empty())
        return {};
    const std::uint8_t choice = data[0];
    const bool utf8 = (choice & 1) != 0;
    const std::span<const std::uint8_t> bytes = data.subspan(1);

    std::string fault;
    const Keys whole = Decode(utf8, bytes, [&] { return bytes.size(); }, fault);
    const Keys byByte = Decode(utf8, bytes, [] { return std::size_t{1}; }, fault);
    // Reads of 1 to 8 bytes, in a pattern the choice byte seeds.
    std::uint32_t state = choice | 0x100u;
    const Keys inPieces = Decode(
        utf8, bytes,
        [&state] {
            state = state * 1103515245u + 12345u;
            return std::size_t{1} + ((state >> 16) & 7u);
        },
        fault);
    if (!fault.empty())
        return fault;
    if (byByte != whole)
        return "one byte a read gave " + Describe(byByte) + "where one read gave " + Describe(whole);
    if (inPieces != whole)
        return "reads of a few bytes gave " + Describe(inPieces) + "where one read gave " + Describe(whole);
    if (whole.size() > bytes.size())
        return std::to_string(whole.size()) + " keys from " + std::to_string(bytes.size()) + " bytes";
    for (const host::TerminalKey& key : whole) {
        if (key.kind == host::TerminalKey::Kind::Character) {
            if (!IsUnicodeScalar(key.character) || key.character < 0x20 || key.character == 0x7F)
                return "a character key " + CodePoint(key.character);
            if (!utf8 && key.character > 0xFF)
                return "a character key " + CodePoint(key.character) + " outside Latin-1";
        } else if (key.kind > host::TerminalKey::Kind::LevelUp) {
            return "a key of no kind the phone has (" + std::to_string(static_cast<int>(key.kind)) + ")";
        } else if (key.character != 0) {
            return "kind " + std::to_string(static_cast<int>(key.kind)) + " carrying " + CodePoint(key.character);
        }
    }
    return {};
}

}  // namespace fuzz

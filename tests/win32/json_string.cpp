#include "json_string.h"

#include "support/json_value.h"

#include <cstdio>

namespace {

// Appends one UTF-8 sequence as UTF-16 units; false if it is malformed.
bool AppendUtf8(std::string_view bytes, std::size_t& position, std::wstring& text)
{
    // The caller must pass a position inside bytes.
    const auto lead = static_cast<unsigned char>(bytes[position]);
    // The lead's high bits give the count of bytes that follow: 0xE2 gives 2, while a stray 0x82
    // gives -1.
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence cut off by the end is refused before its missing bytes are read.
    if (extra < 0 || position + static_cast<std::size_t>(extra) >= bytes.size())
        return false;
    // The mask keeps the lead's own bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
    unsigned code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(bytes[position + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return false;
        code = code << 6 | (next & 0x3Fu);
    }
    // Moves on only after the whole sequence has been checked, and by at least one byte, which
    // ends the caller's loop.
    position += static_cast<std::size_t>(extra) + 1;
    // Beyond 16 bits a pair is needed: 0x1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
    if (code >= 0x10000) {
        code -= 0x10000;
        text.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        text.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
        text.push_back(static_cast<wchar_t>(code));
    }
    return true;
}

}  // namespace

std::optional<std::wstring> DecodeJsonString(std::string_view line)
{
    const json::ParseResult parsed = json::Parse(line);
    const std::string* utf8 = parsed.value ? parsed.value->String() : nullptr;
    if (!utf8)
        return std::nullopt;
    // The reader gives UTF-8, a lone surrogate escaped in the text as its own
    // three bytes; each comes back as the unit it was.
    std::wstring text;
    for (std::size_t i = 0; i < utf8->size();)
        if (!AppendUtf8(*utf8, i, text))
            return std::nullopt;
    return text;
}

std::string EncodeJsonString(std::wstring_view text)
{
    std::string literal = "\"";
    for (const wchar_t unit : text) {
        switch (unit) {
        case L'"': literal += "\\\""; break;
        case L'\\': literal += "\\\\"; break;
        case L'\n': literal += "\\n"; break;
        case L'\r': literal += "\\r"; break;
        case L'\t': literal += "\\t"; break;
        default:
            if (unit < 0x20 || unit > 0x7E) {
                // Backslash, u, four digits and the NUL take seven bytes, as a unit has 16 bits on
                // Windows.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
                literal += escaped;
            } else {
                literal += static_cast<char>(unit);
            }
        }
    }
    return literal + "\"";
}

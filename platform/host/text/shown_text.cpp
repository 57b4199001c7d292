#include "host/text/shown_text.h"

#include <cstddef>

namespace host {

namespace {

// The length of the well-formed UTF-8 character at the start of `text` that
// is no control character, or 0 where there is none.
std::size_t ShowableCharacterLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return lead >= 0x20 && lead != 0x7F ? 1 : 0;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || text.size() < length)
        return 0;  // a stray continuation byte, one UTF-8 never uses, or a character cut short
    char32_t code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; i++) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code <= 0x9F)
        return 0;  // overlong, out of range, a surrogate, or a C1 control
    return length;
}

}  // namespace

bool ShowsAsItIs(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = ShowableCharacterLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string ShownText(std::string_view text)
{
    if (ShowsAsItIs(text))
        return std::string(text);
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out = "\"";
    while (!text.empty()) {
        const std::size_t length = ShowableCharacterLength(text);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(text[0]);
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            text.remove_prefix(1);
            continue;
        }
        if (text[0] == '"' || text[0] == '\\')
            out += '\\';
        out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    out += '"';
    return out;
}

}  // namespace host

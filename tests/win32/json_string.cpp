#include "json_string.h"

#include <cstdio>

namespace {

std::optional<unsigned> HexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<unsigned>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<unsigned>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<unsigned>(digit - 'A' + 10);
    return std::nullopt;
}

std::string_view Trimmed(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

// Appends one UTF-8 sequence as UTF-16 units; false if it is malformed.
bool AppendUtf8(std::string_view bytes, std::size_t& position, std::wstring& text)
{
    const auto lead = static_cast<unsigned char>(bytes[position]);
    const int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || position + static_cast<std::size_t>(extra) >= bytes.size())
        return false;
    unsigned code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(bytes[position + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return false;
        code = code << 6 | (next & 0x3Fu);
    }
    position += static_cast<std::size_t>(extra) + 1;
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
    const std::string_view literal = Trimmed(line);
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"')
        return std::nullopt;
    const std::string_view body = literal.substr(1, literal.size() - 2);

    std::wstring text;
    for (std::size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == '"' || static_cast<unsigned char>(c) < 0x20)
            return std::nullopt;
        if (c != '\\') {
            if (!AppendUtf8(body, i, text))
                return std::nullopt;
            continue;
        }
        if (i + 1 >= body.size())
            return std::nullopt;
        const char escape = body[i + 1];
        i += 2;
        switch (escape) {
        case '"': text.push_back(L'"'); break;
        case '\\': text.push_back(L'\\'); break;
        case '/': text.push_back(L'/'); break;
        case 'b': text.push_back(L'\b'); break;
        case 'f': text.push_back(L'\f'); break;
        case 'n': text.push_back(L'\n'); break;
        case 'r': text.push_back(L'\r'); break;
        case 't': text.push_back(L'\t'); break;
        case 'u': {
            if (i + 4 > body.size())
                return std::nullopt;
            unsigned unit = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const std::optional<unsigned> digit = HexValue(body[i + k]);
                if (!digit)
                    return std::nullopt;
                unit = unit << 4 | *digit;
            }
            i += 4;
            text.push_back(static_cast<wchar_t>(unit));
            break;
        }
        default:
            return std::nullopt;
        }
    }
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

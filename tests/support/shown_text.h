// UTF-16 text as failure messages show it: quoted, with CR, LF, other
// control characters and non-ASCII units written as escapes.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

inline std::string Shown(std::u16string_view text)
{
    std::ostringstream out;
    out << '"';
    for (char16_t c : text) {
        if (c == u'\r')
            out << "\\r";
        else if (c == u'\n')
            out << "\\n";
        else if (c >= 0x20 && c < 0x7F)
            out << static_cast<char>(c);
        else
            out << "\\u" << std::hex << static_cast<unsigned>(c) << std::dec;
    }
    out << '"';
    return out.str();
}

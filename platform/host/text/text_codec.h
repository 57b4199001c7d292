// Conversions between the device's UTF-16 text and the host's UTF-8, and the
// JSON string form in which the headless device prints text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// Nullopt unless the bytes are well-formed UTF-8: no stray or missing
// continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// An unpaired surrogate becomes U+FFFD, so every input has an answer.
std::string Utf16ToUtf8(std::u16string_view utf16);
// The same, appended to `out`.
void AppendUtf16AsUtf8(std::string& out, std::u16string_view utf16);

// A JSON string literal, quotes included. Quote, backslash and the control
// characters (U+0000-U+001F, U+007F-U+009F) are escaped, an unpaired
// surrogate is written as its \uXXXX escape (JSON can carry it, UTF-8 cannot),
// and everything else is UTF-8.
std::string JsonString(std::u16string_view utf16);
// The same literal appended to `out`: nothing is allocated once `out` has
// room, so a line rebuilt in one buffer costs no allocation.
void AppendJsonString(std::string& out, std::u16string_view utf16);

}  // namespace host

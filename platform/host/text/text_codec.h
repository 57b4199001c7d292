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

// UTF-16 to code points, for drawing text a character at a time; an
// unpaired surrogate stays as it is, for the screen to show as a mark.
std::u32string Utf16ToCodePoints(std::u16string_view utf16);
// The same into `out`, which keeps its storage.
void Utf16ToCodePoints(std::u16string_view utf16, std::u32string& out);
// UTF-8 to code points; when the bytes are not well-formed UTF-8, each byte
// that is not ASCII becomes U+FFFD.
std::u32string Utf8ToCodePoints(std::string_view utf8);
// The same into `out`, which keeps its storage.
void Utf8ToCodePoints(std::string_view utf8, std::u32string& out);
// One code point appended as UTF-16 (a surrogate as the one unit it is).
void AppendCodePointAsUtf16(std::u16string& out, char32_t code);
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

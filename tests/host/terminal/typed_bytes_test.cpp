// What the program gets from the bytes a terminal sends: every byte reaches
// it as a character or as a visible replacement mark, and what follows a
// bad byte is never lost.
#include "host/terminal/typed_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds raw bytes to a TypedBytes decoder one at a time and checks the characters that come out,
// both as UTF-8 and with each byte taken as a Latin-1 character. Each case gets a new decoder, so
// no half-read sequence carries over, and a flush at the end brings out the mark for a sequence
// cut short.
std::u32string Typed(bool utf8, const std::string& bytes)
{
    host::TypedBytes typed(utf8);
    std::vector<char32_t> out;
    for (char byte : bytes)
        typed.Push(static_cast<uint8_t>(byte), out);
    typed.Flush(out);
    return std::u32string(out.begin(), out.end());
}

// Makes both sides plain ASCII so a failure can be read on any terminal. The numbers are decimal
// in spite of the prefix: U+FFFD comes out as "U+65533 ".
std::string Codes(const std::u32string& text)
{
    std::string codes;
    for (char32_t c : text)
        codes += "U+" + std::to_string(static_cast<unsigned long>(c)) + " ";
    return codes;
}

TEST(TypedBytes, EveryByteBecomesACharacterOrAMarkAndNothingAfterItIsLost)
{
    struct Case {
        const char* what;
        bool utf8;
        std::string bytes;
        std::u32string expected;
    };
    // A mark stands for a bad sequence, not for a byte: E0 80 AF gives one, while C0 and FF, which
    // can never begin a sequence, give one each.
    const Case cases[] = {
        {"C locale: é in UTF-8 is two Latin-1 characters", false, "h\xC3\xA9llo", U"h\u00C3\u00A9llo"},
        {"C locale: a Latin-1 é", false, "h\xE9llo", U"h\u00E9llo"},
        {"UTF-8: é", true, "h\xC3\xA9llo", U"h\u00E9llo"},
        {"UTF-8: a character outside the BMP", true, "\xF0\x9F\x94\x8B!", U"\U0001F50B!"},
        {"UTF-8: a Latin-1 byte", true, "h\xE9llo", U"h\uFFFDllo"},
        {"UTF-8: a stray continuation byte", true, "a\x80z", U"a\uFFFDz"},
        {"UTF-8: a sequence cut short at the end", true, "ok\xE2\x82", U"ok\uFFFD"},
        {"UTF-8: a sequence broken by an ASCII byte", true, "\xE2\x82x", U"\uFFFDx"},
        {"UTF-8: an overlong form", true, "\xE0\x80\xAFz", U"\uFFFDz"},
        {"UTF-8: a surrogate", true, "\xED\xA0\x80z", U"\uFFFDz"},
        {"UTF-8: bytes UTF-8 never uses", true, "\xC0\xFF" "z", U"\uFFFD\uFFFDz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Codes(Typed(c.utf8, c.bytes)), Codes(c.expected)) << c.what;
}

}  // namespace

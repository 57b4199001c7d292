// How many cells a character takes: the cases the screen meets, and the whole
// table against the C library's wcwidth, which the terminal itself uses.
#include "host/text/cell_width.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace {

// Checks host::CellWidth twice: on picked characters whose width is written down, then over the
// code points from U+0020 to U+10FFFF against wcwidth. Hex only labels the failures of both. The
// second pass depends on the process-wide LC_CTYPE locale, so it switches to C.UTF-8 first, skips
// itself if that is missing, and puts the old locale back before its last check.
std::string Hex(char32_t c)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

TEST(CellWidthTest, CharactersTakeTheirCells)
{
    const struct {
        char32_t c;
        int cells;
        const char* what;
    } cases[] = {
        {U'a', 1, "ASCII"},
        {U'\r', 1, "a control character, drawn as a mark"},
        {U'\u00E9', 1, "Latin-1"},
        {U'\u00AD', 1, "the soft hyphen, drawn as a hyphen"},
        {U'\u0301', 0, "a combining acute accent"},
        {U'\u200B', 0, "a zero-width space"},
        {U'\u0600', 1, "a format character that prints"},
        {U'\u65E5', 2, "a CJK ideograph"},
        {U'\uAC00', 2, "a Hangul syllable"},
        {U'\u1161', 0, "a Hangul vowel that joins a syllable"},
        {U'\uFF21', 2, "a full-width letter"},
        {U'\uFF76', 1, "a half-width katakana"},
        {U'\U0001F600', 2, "an emoji"},
        {U'\U00020000', 2, "a CJK ideograph beyond the BMP"},
        {U'\U0010FFFD', 1, "a private-use character"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::CellWidth(c.c), c.cells) << Hex(c.c) << ", " << c.what;
}

TEST(CellWidthTest, AgreesWithTheCLibraryOnEveryCharacterItKnows)
{
    // Copied into a string because a later setlocale call may overwrite what the returned pointer
    // shows.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    int differences = 0;
    for (char32_t c = 0x20; c < 0x110000; c++) {
        // DEL, the C1 controls and the surrogates, which are not characters by themselves, are
        // left out of the comparison.
        if ((c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000))
            continue;
        int expected = wcwidth(static_cast<wchar_t>(c));
        if (expected < 0)
            continue;  // not a character this C library knows
        // The count goes up only on a difference, and the first ten are printed; the rest still
        // count towards the total.
        if (host::CellWidth(c) != expected && ++differences <= 10)
            ADD_FAILURE() << Hex(c) << ": " << host::CellWidth(c) << " cells, wcwidth " << expected;
    }
    std::setlocale(LC_CTYPE, previous.c_str());
    EXPECT_EQ(differences, 0) << "characters whose width differs (regenerate with scripts/cell-width-table)";
}

}  // namespace

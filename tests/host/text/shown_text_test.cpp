// Outside text in a message: shown as it is where no byte of it could act on
// the terminal, otherwise quoted with those bytes escaped.
#include "host/text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownTextTest, ControlBytesAndBadUtf8AreEscaped)
{
    // Each row gives an input and its exact output. A hex escape in a literal takes every hex
    // digit after it, so "\x9b" and "1m" are separate literals that the compiler joins.
    const struct {
        const char* what;
        // A std::string because the NUL row needs its length of 3; built from a plain literal it
        // would end at "a".
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain text", "--frobnicate", "--frobnicate"},
        {"UTF-8 beyond ASCII", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        {"quotes and backslashes alone need nothing", "a\"b\\c", "a\"b\\c"},
        {"nothing", "", ""},
        {"an OSC that would retitle the window", "x\x1b]2;owned\x07", "\"x\\x1b]2;owned\\x07\""},
        {"a colour", "\x1b[31mred", "\"\\x1b[31mred\""},
        {"DEL and a line feed", "a\x7f\nb", "\"a\\x7f\\x0ab\""},
        {"C1's CSI, as one byte and in UTF-8", "\x9b" "1m \xc2\x9b" "1m", "\"\\x9b1m \\xc2\\x9b1m\""},
        {"NUL", std::string("a\0b", 3), "\"a\\x00b\""},
        {"with quotes and backslashes beside an escape", "\"\\\x1b", "\"\\\"\\\\\\x1b\""},
        {"bytes that are no UTF-8: overlong, a surrogate, cut short",
         "\xc0\xaf \xed\xa0\x80 \xe6\x97", "\"\\xc0\\xaf \\xed\\xa0\\x80 \\xe6\\x97\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::ShownText(c.text), c.shown) << c.what;
        // The expected answer comes from the row itself, so the two functions must agree on every
        // input, the empty one included.
        EXPECT_EQ(host::ShowsAsItIs(c.text), c.shown == c.text) << c.what;
    }
}

}  // namespace

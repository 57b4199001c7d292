// UTF-8 <-> UTF-16 at every sequence-length boundary and on malformed input,
// and the JSON form the device prints text in.
#include "host/text/text_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::AppendCodePointAsUtf16;
using host::JsonString;
using host::Utf16ToCodePoints;
using host::Utf8ToCodePoints;
using host::Utf16ToUtf8;
using host::Utf8ToUtf16;

// Feeds fixed samples to the codec functions and compares the complete output. The conversions
// treat bad input differently: Utf8ToUtf16 refuses the whole text, Utf8ToCodePoints and
// Utf16ToUtf8 put in U+FFFD, and JsonString and Utf16ToCodePoints keep an unpaired surrogate
// recognisable. Tables that pair UTF-8 with UTF-16 share this row type, while the others declare
// their own. The tests share no state and can run in any order.
struct CodecCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(TextCodecTest, WellFormedTextConvertsBothWays)
{
    // The row with a NUL gives its length, since a string built from the bare literal would stop
    // after "a". The others sit on both sides of each point where the sequence gets longer, and
    // around the surrogate gap.
    const CodecCase cases[] = {
        {"empty", "", u""},
        {"ascii", "battery 40%", u"battery 40%"},
        {"NUL is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"last 1-byte U+007F", "\x7F", u"\u007F"},
        {"first 2-byte U+0080", "\xC2\x80", u"\u0080"},
        {"last 2-byte U+07FF", "\xDF\xBF", u"\u07FF"},
        {"first 3-byte U+0800", "\xE0\xA0\x80", u"\u0800"},
        {"below surrogates U+D7FF", "\xED\x9F\xBF", u"\uD7FF"},
        {"above surrogates U+E000", "\xEE\x80\x80", u"\uE000"},
        {"last 3-byte U+FFFF", "\xEF\xBF\xBF", u"\uFFFF"},
        {"first 4-byte U+10000", "\xF0\x90\x80\x80", u"\U00010000"},
        {"last code point U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"mixed", "h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!", u"h\u00E9 \u20AC \U0001F600!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
    }
}

TEST(TextCodecTest, MalformedUtf8IsRejected)
{
    // "\xC3" and "A" are separate literals because A is a hex digit and would be taken into the
    // escape. Overlong forms decode to a value that fits in fewer bytes: E0 9F BF gives U+07FF,
    // which needs only two. F4 90 80 80 would be U+110000, one past the last code point.
    const struct {
        const char* name;
        std::string utf8;
    } cases[] = {
        {"lone continuation byte", "a\x80z"},
        {"2-byte lead at the end", "ab\xC3"},
        {"3-byte sequence cut short", "\xE2\x82"},
        {"4-byte sequence cut short", "\xF0\x9F\x98"},
        {"lead followed by ASCII", "\xC3" "A"},
        {"lead followed by another lead", "\xE2\xE2\x82\xAC"},
        {"overlong NUL", "\xC0\x80"},
        {"overlong U+007F", "\xC1\xBF"},
        {"overlong 3-byte U+07FF", "\xE0\x9F\xBF"},
        {"overlong 4-byte U+FFFF", "\xF0\x8F\xBF\xBF"},
        {"high surrogate U+D800", "\xED\xA0\x80"},
        {"low surrogate U+DFFF", "\xED\xBF\xBF"},
        {"surrogate pair as two sequences", "\xED\xA0\xBD\xED\xB8\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"lead byte F5", "\xF5\x80\x80\x80"},
        {"lead byte F8 (5-byte form)", "\xF8\x88\x80\x80\x80"},
        {"byte FF", "\xFF"},
    };
    // One bad sequence refuses the whole text: for "ab\xC3" the good "ab" is not returned either.
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToUtf16(c.utf8), std::nullopt) << c.name;
}

TEST(TextCodecTest, UnpairedSurrogatesBecomeReplacementCharacters)
{
    // Checked in one direction only, since EF BF BD is U+FFFD and cannot lead back to the
    // surrogate. In the last row the first D83D is replaced alone and the second still pairs with
    // DE00.
    const CodecCase cases[] = {
        {"high surrogate at the end", "a\xEF\xBF\xBD", u"a\xD800"},
        {"low surrogate alone", "\xEF\xBF\xBDz", u"\xDC00z"},
        {"high surrogate before a letter", "\xEF\xBF\xBDx", u"\xD83Dx"},
        {"pair in the wrong order", "\xEF\xBF\xBD\xEF\xBF\xBD", u"\xDE00\xD83D"},
        {"high, then a full pair", "\xEF\xBF\xBD\xF0\x9F\x98\x80", u"\xD83D\xD83D\xDE00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8) << c.name;
}

TEST(TextCodecTest, JsonStringEscapesWhatJsonRequires)
{
    const struct {
        const char* name;
        std::u16string text;
        std::string json;
    } cases[] = {
        {"empty", u"", R"("")"},
        {"report line", u" battery level : 40%", R"(" battery level : 40%")"},
        {"quote and backslash", u"say \"hi\" \\o/", R"("say \"hi\" \\o/")"},
        {"short escapes", u"\r\n\t\b\f", R"("\r\n\t\b\f")"},
        {"NUL", std::u16string(u"a\0b", 3), R"("a\u0000b")"},
        {"other C0 controls", u"\x01\x1B\x1F", R"("\u0001\u001b\u001f")"},
        {"DEL and C1 controls", u"\x7F\x85\x9F", R"("\u007f\u0085\u009f")"},
        {"first characters after the controls", u" \u00A0", "\" \xC2\xA0\""},
        {"slash is left alone", u"a/b", R"("a/b")"},
        {"BMP and astral text as UTF-8", u"\u20AC\U0001F600", "\"\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        {"unpaired high surrogate", u"a\xD83D", R"("a\ud83d")"},
        {"unpaired low surrogate", u"\xDE00z", R"("\ude00z")"},
        {"pair in the wrong order", u"\xDE00\xD83D", R"("\ude00\ud83d")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.text), c.json) << c.name;
}

// Code points, for drawing a character at a time: a surrogate that has no
// partner stays itself (the screen shows a mark for it), and going back to
// UTF-16 gives the same units.
TEST(TextCodecTest, CodePointsKeepUnpairedSurrogatesAndGoBackUnchanged)
{
    // Unpaired surrogates are listed as numbers because a \U escape may not name one in a literal.
    const struct {
        const char* name;
        std::u16string utf16;
        std::u32string codePoints;
    } cases[] = {
        {"empty", u"", U""},
        {"BMP text", u"caf\u00E9 \u65E5", U"caf\u00E9 \u65E5"},
        {"a pair is one code point", u"a\xD83D\xDE00" u"z", U"a\U0001F600z"},
        {"high surrogate at the end", u"a\xD800", std::u32string{U'a', 0xD800}},
        {"low surrogate alone", u"\xDC00z", std::u32string{0xDC00, U'z'}},
        {"pair in the wrong order", u"\xDE00\xD83D", std::u32string{0xDE00, 0xD83D}},
        {"high, then a full pair", u"\xD83D\xD83D\xDE00", std::u32string{0xD83D, 0x1F600}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf16ToCodePoints(c.utf16), c.codePoints) << c.name;
        std::u16string back;
        // Rebuilt from the expected code points, not from the function's result, so a fault in one
        // direction does not hide or cause a failure in the other.
        for (char32_t code : c.codePoints)
            AppendCodePointAsUtf16(back, code);
        EXPECT_EQ(back, c.utf16) << c.name;
    }
}

TEST(TextCodecTest, MalformedUtf8ShowsEachNonAsciiByteAsAReplacement)
{
    EXPECT_EQ(Utf8ToCodePoints("on battery: 80% \xE2\x80\x94 \xF0\x9F\x98\x80"), U"on battery: 80% \u2014 \U0001F600");
    // C3 A9 alone would be a valid U+00E9, but the FF later on makes the text count as malformed.
    // Each of the three non-ASCII bytes then becomes its own U+FFFD, and the ASCII stays readable.
    EXPECT_EQ(Utf8ToCodePoints("ok \xC3\xA9 \xFF"), U"ok \uFFFD\uFFFD \uFFFD") << "one bad byte: the whole text by bytes";
}

}  // namespace

// FormatMessageW with a template passed in: the report's pieces, the device
// notes' experiments, printf fields, line-break modes and a too-small buffer.
#include "device.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdarg>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Runs FormatMessageW on templates given as text and checks the returned count, the last error and
// the buffer, including units past the size it was told. Every test but two goes through Call,
// which marks the error and the buffer beforehand, so that what the call left alone can be told
// from what it wrote. FormatList and FormatArray sit on top of Call and supply the arguments as a
// va_list or as an array. The template tables run each row through both forms and expect the same
// outcome; the later tests call the helpers directly for small buffers, strings, 64-bit values and
// refused calls.
constexpr DWORD kUntouchedError = 0xDEADBEEF;
// No expected text in these tests contains this unit, so finding it means nothing was written
// there.
constexpr WCHAR kUntouchedUnit = u'#';
// Extra units past the size passed to the call; they catch a write that runs over by up to this
// many units.
constexpr DWORD kGuardUnits = 4;
constexpr DWORD kPieceUnits = 260;  // the report's piece buffer

// UTF-16 text as failure messages show it, breaks and tabs made visible.
std::string Show(std::u16string_view text)
{
    // The quotes make leading and trailing spaces visible, which matter in texts such as " level :
    // 80%\r\n ".
    std::string shown = "\"";
    for (char16_t unit : text) {
        if (unit == u'\r')
            shown += "\\r";
        else if (unit == u'\n')
            shown += "\\n";
        else if (unit == u'\t')
            shown += "\\t";
        else if (unit >= 0x20 && unit < 0x7F)
            shown += static_cast<char>(unit);
        else
            shown += "\\u{" + std::to_string(static_cast<unsigned>(unit)) + "}";
    }
    return shown + "\"";
}

// One call's result and the whole buffer it wrote into, guard units included.
struct Outcome {
    DWORD result = 0;
    DWORD error = 0;
    std::vector<WCHAR> units;

    // The text up to the first NUL (all of it if there is none).
    std::u16string Text() const
    {
        std::u16string text;
        // An untouched buffer comes back as a run of marks, not as empty text, so the two cannot
        // be confused.
        for (WCHAR unit : units) {
            if (unit == u'\0')
                break;
            text += unit;
        }
        return text;
    }
};

// Calls FormatMessageW over `size` units followed by guard units, all marked.
Outcome Call(DWORD flags, LPCWSTR messageTemplate, DWORD size, va_list* arguments)
{
    Outcome outcome;
    // Even with size 0 the guard units give the call a real address and leave units[0] there to be
    // checked.
    outcome.units.assign(size + kGuardUnits, kUntouchedUnit);
    // A successful call is expected to leave the last error alone, so this value still standing
    // afterwards is what the tests take as success.
    SetLastError(kUntouchedError);
    outcome.result = FormatMessageW(flags, messageTemplate, 0, 0, outcome.units.data(), size, arguments);
    // Read straight after the call, before anything else can change the thread's last error.
    outcome.error = GetLastError();
    return outcome;
}

// The program's own form: the arguments as a va_list.
Outcome FormatList(DWORD flags, LPCWSTR messageTemplate, DWORD size, ...)
{
    // The callee gets the address of this va_list and reads slots through it, so the list must
    // stay open until Call returns. Callers must pass arguments whose types match the fields,
    // because nothing converts them on the way.
    va_list arguments;
    va_start(arguments, size);
    Outcome outcome = Call(flags | FORMAT_MESSAGE_FROM_STRING, messageTemplate, size, &arguments);
    va_end(arguments);
    return outcome;
}

// With FORMAT_MESSAGE_ARGUMENT_ARRAY the same parameter points to pointer-sized slots instead of a
// va_list. Only the flag tells the two apart, which is why the cast and the flag are kept together
// here. The array must have a slot for each one the template reads.
Outcome FormatArray(DWORD flags, LPCWSTR messageTemplate, DWORD size, const DWORD_PTR* arguments)
{
    return Call(flags | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, messageTemplate, size,
                reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
}

// ---------------------------------------------------------------------------
// Templates over integer arguments, each run with a va_list and with an array.

using IntArguments = std::array<int, 12>;

// One table row. Arguments left out of the braces are zero, so {7} means 7 followed by eleven
// zeros, and a row that names no error expects success.
struct FormatCase {
    DWORD flags;  // besides FORMAT_MESSAGE_FROM_STRING
    const char16_t* messageTemplate;
    IntArguments arguments;
    // Null is allowed only in a row that names an error: on success ExpectOutcome builds a
    // string_view from it and needs the text.
    const char16_t* expected;  // checked when not null
    DWORD error = kUntouchedError;  // untouched: the call succeeded
};

// googletest finds this by its name and parameter type and uses it to print the row of a failing
// case.
void PrintTo(const FormatCase& row, std::ostream* out)
{
    *out << "flags 0x" << std::hex << row.flags << std::dec << ", template " << Show(row.messageTemplate) << ", args (";
    for (int argument : row.arguments)
        *out << argument << ' ';
    *out << ")";
}

// Passes all twelve values whatever the template reads, since a variadic call needs its arguments
// fixed when it is compiled; the ones not read do no harm.
Outcome FormatInts(DWORD flags, LPCWSTR messageTemplate, const IntArguments& a)
{
    return FormatList(flags, messageTemplate, kPieceUnits, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                      a[10], a[11]);
}

Outcome FormatIntArray(DWORD flags, LPCWSTR messageTemplate, const IntArguments& a)
{
    std::array<DWORD_PTR, 12> values{};
    // The sign is spread over the whole slot: with 64-bit slots, -5 becomes 0xFFFFFFFFFFFFFFFB.
    // The row "%1!u!" still expects 4294967291, so a plain integer field must use only the low 32
    // bits.
    for (std::size_t index = 0; index < a.size(); ++index)
        values[index] = static_cast<DWORD_PTR>(static_cast<INT_PTR>(a[index]));
    return FormatArray(flags, messageTemplate, kPieceUnits, values.data());
}

// The expected error picks the checks. Success needs the exact count, the text and a NUL right
// behind it; failure needs a count of 0, and text is compared only if the row gives some. The row
// must have been run with kPieceUnits, since the last check looks at the first guard unit behind
// that size.
void ExpectOutcome(const FormatCase& row, const Outcome& got, const char* form)
{
    const std::string where = std::string(form) + ", template " + Show(row.messageTemplate);
    EXPECT_EQ(got.error, row.error) << where;
    if (row.error == kUntouchedError) {
        const std::u16string_view expected(row.expected);
        EXPECT_EQ(got.result, expected.size()) << where;
        EXPECT_EQ(Show(got.Text()), Show(expected)) << where;
        EXPECT_EQ(got.units[expected.size()], u'\0') << where;
    } else {
        EXPECT_EQ(got.result, 0u) << where;
        // Only a refused template promises an untouched buffer; a text that is too long may leave
        // its beginning there, and an empty one leaves a NUL.
        if (row.error == ERROR_INVALID_PARAMETER) {
            EXPECT_EQ(got.units[0], kUntouchedUnit) << where << ": a failed template must leave the buffer";
        }
        if (row.expected != nullptr) {
            EXPECT_EQ(Show(got.Text()), Show(row.expected)) << where;
        }
    }
    EXPECT_EQ(got.units[kPieceUnits], kUntouchedUnit) << where << ": written past nSize";
}

class FormatMessageTemplate : public testing::TestWithParam<FormatCase> {};

// Each form gets its arguments afresh from the row, so what the first call consumed cannot affect
// the second.
TEST_P(FormatMessageTemplate, GivesTheDevicesTextForBothArgumentForms)
{
    const FormatCase& row = GetParam();
    ExpectOutcome(row, FormatInts(row.flags, row.messageTemplate, row.arguments), "va_list");
    ExpectOutcome(row, FormatIntArray(row.flags, row.messageTemplate, row.arguments), "array");
}

// A case's name spells its template out: "%1!d!" is pct1_d, "\n" LF, "\r" CR,
// after the case's place in its table (two templates may spell alike).
std::string FormatCaseName(const testing::TestParamInfo<FormatCase>& param)
{
    // The index keeps names apart when two templates reduce to the same words.
    std::string words = std::to_string(param.index);
    if (param.param.flags != 0)
        words += " flags " + std::to_string(param.param.flags);
    words += ' ';
    for (const char16_t unit : std::u16string_view(param.param.messageTemplate)) {
        switch (unit) {
        case u'%': words += " pct"; break;
        case u'*': words += " star "; break;
        case u'\n': words += " LF "; break;
        case u'\r': words += " CR "; break;
        // Units outside ASCII become spaces, so the narrow string handed to CaseName holds ASCII
        // only.
        default: words += unit < 0x80 ? static_cast<char>(unit) : ' ';
        }
    }
    return support::CaseName(words);
}

// The low byte of the flags is a line width. With all its bits set there is no width: breaks in
// the template turn into spaces and only %n still breaks the line.
constexpr DWORD kSpaces = FORMAT_MESSAGE_MAX_WIDTH_MASK;
constexpr DWORD kIgnore = FORMAT_MESSAGE_IGNORE_INSERTS;

// A CR, an LF or a CR LF pair in the template each gives one CR LF, so "\r\r\n" and "\n\r" both
// count as two breaks. %r instead writes a bare CR. %0 ends the text and nothing behind it is
// parsed: "abc%0 %" succeeds although "abc%" is malformed. An empty result is reported as
// ERROR_NO_WORK_DONE. As unsigned, -5 is 4294967296 - 5 = 4294967291.
INSTANTIATE_TEST_SUITE_P(FormatMessageDeviceNotes, FormatMessageTemplate, testing::Values(
    FormatCase{0, u"v=%1!d!", {-5}, u"v=-5"},
    FormatCase{0, u"%1!u!", {-5}, u"4294967291"},
    FormatCase{0, u"[%1!5d!]", {-42}, u"[  -42]"},
    FormatCase{0, u"[%1!-5d!]", {-42}, u"[-42  ]"},
    FormatCase{0, u"[%1!*d!]", {6, -7}, u"[    -7]"},
    FormatCase{0, u"100%% done", {}, u"100% done"},
    FormatCase{0, u"a\nb", {}, u"a\r\nb"},
    FormatCase{0, u"a\r\nb", {}, u"a\r\nb"},
    FormatCase{0, u"a\rb", {}, u"a\r\nb"},
    FormatCase{0, u"a%nb", {}, u"a\r\nb"},
    FormatCase{0, u"a\r\r\nb", {}, u"a\r\n\r\nb"},
    FormatCase{0, u"a\n\nb", {}, u"a\r\n\r\nb"},
    FormatCase{0, u"a\n\rb", {}, u"a\r\n\r\nb"},
    FormatCase{0, u"abc%0def", {}, u"abc"},
    FormatCase{0, u"abc\n%0", {}, u"abc\r\n"},
    FormatCase{0, u"abc%0 %", {}, u"abc"},
    FormatCase{0, u"a%.b|a%!b|a% b", {}, u"a.b|a!b|a b"},
    FormatCase{0, u"a%tb|a%rb", {}, u"a\tb|a\rb"},
    FormatCase{0, u"a%xb|a%bb", {}, u"axb|abb"},
    FormatCase{0, u"a%\nb", {}, u"a\r\nb"},
    FormatCase{0, u"abc%", {}, nullptr, ERROR_INVALID_PARAMETER},
    FormatCase{0, u"[%1!d]", {7}, nullptr, ERROR_INVALID_PARAMETER},
    FormatCase{0, u"", {}, u"", ERROR_NO_WORK_DONE},
    FormatCase{0, u"%0tail", {}, u"", ERROR_NO_WORK_DONE},
    FormatCase{0, u"%10!d!,%12!d!", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, u"10,12"}), FormatCaseName);

// The line feed in these pieces grows to two units, so the returned count is larger than the
// template suggests, and the space after it must survive.
INSTANTIATE_TEST_SUITE_P(FormatMessageReportPieces, FormatMessageTemplate, testing::Values(
    FormatCase{0, u" level : %1!d!%%\n ", {80}, u" level : 80%\r\n "},
    FormatCase{0, u" level : %1!d!%%\n ", {-21}, u" level : -21%\r\n "},
    FormatCase{0, u":%1!d!m\n ", {-21}, u":-21m\r\n "},
    FormatCase{0, u"time running: %1!d!h", {0}, u"time running: 0h"},
    FormatCase{0, u" charging ", {}, u" charging "},
    FormatCase{0, u"\nthe longer i run", {}, u"\r\nthe longer i run"}), FormatCaseName);

// In the third row width 6 comes from slot 1, precision 3 from slot 2 and the value 7 from slot 3,
// giving "   007"; the next insert must then be written %4 to reach the 9. A negative width from a
// star aligns left, and a negative precision counts as none.
INSTANTIATE_TEST_SUITE_P(FormatMessageInsertOrder, FormatMessageTemplate, testing::Values(
    FormatCase{0, u"%2!d! before %1!d!", {1, 2}, u"2 before 1"},
    FormatCase{0, u"%1!d!%1!d!", {7}, u"77"},
    // `*` takes the insert's own number; the value and later inserts move up.
    FormatCase{0, u"[%1!*.*d!|%4!d!]", {6, 3, 7, 9}, u"[   007|9]"},
    FormatCase{0, u"[%1!*d!]", {-6, 7}, u"[7     ]"},
    FormatCase{0, u"[%1!.*d!]", {-1, 7}, u"[7]"}), FormatCaseName);

// The rules are those of printf. A minus sign or a precision cancels zero padding, so "%08.5d"
// pads -00042 with spaces; precision 0 prints nothing for the value 0; the 0x prefix counts
// towards the width and is left off for 0. The h size cuts the value to 16 bits first: 65535
// becomes -1 and 65537 becomes 1.
INSTANTIATE_TEST_SUITE_P(FormatMessageIntegerFields, FormatMessageTemplate, testing::Values(
    FormatCase{0, u"[%1!+d!|%2!+d!|%1! d!]", {5, -5}, u"[+5|-5| 5]"},
    FormatCase{0, u"[%1!05d!|%1!-05d!]", {-42}, u"[-0042|-42  ]"},
    FormatCase{0, u"[%1!8.5d!|%1!08.5d!]", {-42}, u"[  -00042|  -00042]"},
    FormatCase{0, u"[%1!.0d!|%1!.d!|%2!.0d!]", {0, 3}, u"[||3]"},
    FormatCase{0, u"[%1!x!|%1!X!|%1!#x!|%1!#X!|%2!#x!]", {255, 0}, u"[ff|FF|0xff|0XFF|0]"},
    FormatCase{0, u"[%1!#06x!]", {255}, u"[0x00ff]"},
    FormatCase{0, u"[%1!o!|%1!#o!|%2!#o!]", {8, 0}, u"[10|010|0]"},
    FormatCase{0, u"[%1!x!|%1!u!]", {-1}, u"[ffffffff|4294967295]"},
    FormatCase{0, u"[%1!i!|%1!ld!|%1!I32d!|%1!wd!]", {-3}, u"[-3|-3|-3|-3]"},
    FormatCase{0, u"[%1!hd!|%2!hu!]", {65535, 65537}, u"[-1|1]"},
    FormatCase{0, u"[%1!d!|%1!u!|%2!d!]", {INT_MIN, INT_MAX}, u"[-2147483648|2147483648|2147483647]"},
    FormatCase{0, u"[%1!c!|%1!3c!|%1!-3c!|%2!c!]", {0x41, 0x416}, u"[A|  A|A  |\u0416]"}), FormatCaseName);

// Refused here are unknown letters, floating point, a field without a conversion, an empty field,
// a space after the conversion and the hh size. The last row has a good insert before the error,
// so the whole template must be checked before output starts.
INSTANTIATE_TEST_SUITE_P(FormatMessageMalformedFields, FormatMessageTemplate, testing::Values(
    FormatCase{0, u"%1!q!", {1}, nullptr, ERROR_INVALID_PARAMETER},
    FormatCase{0, u"%1!f!", {1}, nullptr, ERROR_INVALID_PARAMETER},
    FormatCase{0, u"%1!5!", {1}, nullptr, ERROR_INVALID_PARAMETER},
    FormatCase{0, u"%1!!", {1}, nullptr, ERROR_INVALID_PARAMETER},
    FormatCase{0, u"%1!d !", {1}, nullptr, ERROR_INVALID_PARAMETER},
    FormatCase{0, u"%1!hhd!", {1}, nullptr, ERROR_INVALID_PARAMETER},
    // An error anywhere fails the call before anything is written.
    FormatCase{0, u"ok %1!d! then %", {1}, nullptr, ERROR_INVALID_PARAMETER}), FormatCaseName);

// These fields are well formed but far wider than the buffer, so the error is about room and not
// about the template. The widths must not overflow while being parsed or negated: INT_MIN as a
// left-aligned width means 2147483648, one more than an int holds. The rows give no text, so what
// remains in the buffer is not checked.
INSTANTIATE_TEST_SUITE_P(FormatMessageHugeFields, FormatMessageTemplate, testing::Values(
    FormatCase{0, u"%1!99999999999999999999d!", {1}, nullptr, ERROR_INSUFFICIENT_BUFFER},
    FormatCase{0, u"%1!*d!", {INT_MAX, 1}, nullptr, ERROR_INSUFFICIENT_BUFFER},
    FormatCase{0, u"%1!*d!", {INT_MIN, 1}, nullptr, ERROR_INSUFFICIENT_BUFFER},
    FormatCase{0, u"%1!.99999999d!", {1}, nullptr, ERROR_INSUFFICIENT_BUFFER}), FormatCaseName);

// With width 10, "the quick" is 9 units and adding " brown" would make 15, so the break goes
// between them and replaces the space. A word longer than the width stays whole on its own line.
// Spaces are dropped where the filling breaks a line but kept before a %n, and a leading space
// causes no break. Inserted text counts too: "123456 items" is 12 units and is split.
INSTANTIATE_TEST_SUITE_P(FormatMessageLineBreakModes, FormatMessageTemplate, testing::Values(
    FormatCase{kSpaces, u"a\nb\r\nc\rd%ne", {}, u"a b c d\r\ne"},
    FormatCase{kSpaces, u" level : %1!d!%%\n ", {80}, u" level : 80%  "},
    FormatCase{10, u"the quick brown fox jumps", {}, u"the quick\r\nbrown fox\r\njumps"},
    FormatCase{5, u"a abcdefghij b", {}, u"a\r\nabcdefghij\r\nb"},
    FormatCase{4, u"a abc defg", {}, u"a\r\nabc\r\ndefg"},  // the break comes on the word's last unit
    FormatCase{10, u"ab\ncd%nef", {}, u"ab cd\r\nef"},
    FormatCase{3, u" level", {}, u" level"},
    FormatCase{10, u"%1!d! items", {123456}, u"123456\r\nitems"},
    FormatCase{4, u"ab  %ncd", {}, u"ab  \r\ncd"},
    FormatCase{4, u"ab      cd", {}, u"ab\r\ncd"}), FormatCaseName);

// Inserts are copied as written, even the unclosed "[%1!d]", while %% and %n are still replaced. A
// lone percent sign at the end remains an error in this mode.
INSTANTIATE_TEST_SUITE_P(FormatMessageIgnoredInserts, FormatMessageTemplate, testing::Values(
    FormatCase{kIgnore, u"%1!d! of %2 is 100%%", {}, u"%1!d! of %2 is 100%"},
    FormatCase{kIgnore, u"[%1!d]%n%100", {}, u"[%1!d]\r\n%100"},
    FormatCase{kIgnore, u"abc%", {}, nullptr, ERROR_INVALID_PARAMETER}), FormatCaseName);

// ---------------------------------------------------------------------------
// A buffer too small for the text: every size from 0 to one past the fit.

void ExpectEverySize(LPCWSTR messageTemplate, int argument, std::u16string_view full)
{
    // The text needs one unit more than its length for the NUL. "abc7" fails at size 4, leaving
    // "abc" and a NUL, and succeeds at size 5.
    for (DWORD size = 0; size <= full.size() + 1; ++size) {
        const Outcome got = FormatList(0, messageTemplate, size, argument);
        const std::string where = Show(messageTemplate) + " into " + std::to_string(size) + " units";
        if (size > full.size()) {
            EXPECT_EQ(got.result, full.size()) << where;
            EXPECT_EQ(got.error, kUntouchedError) << where;
            EXPECT_EQ(Show(got.Text()), Show(full)) << where;
        } else {
            EXPECT_EQ(got.result, 0u) << where;
            EXPECT_EQ(got.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << where;
            // Size 0 has no unit for a NUL; only the marks can be checked then.
            if (size > 0) {
                EXPECT_EQ(Show(got.Text()), Show(full.substr(0, size - 1))) << where;
                EXPECT_EQ(got.units[size - 1], u'\0') << where;
            }
        }
        // Nothing at or past nSize, not even the NUL (size 0: nothing at all).
        for (DWORD index = std::min<DWORD>(size, static_cast<DWORD>(full.size()) + 1); index < got.units.size(); ++index)
            EXPECT_EQ(got.units[index], kUntouchedUnit) << where << ", unit " << index;
    }
}

TEST(FormatMessageBuffer, TooSmallKeepsTheFirstUnitsAndNeverWritesPastIt)
{
    ExpectEverySize(u"Hello %1!d!", -5, u"Hello -5");
    ExpectEverySize(u"abc%1!d!", 7, u"abc7");  // the insert starts exactly at nSize 3
    ExpectEverySize(u"%1!d!", 42, u"42");
    // At size 3 the buffer holds "a\r" and the NUL, so the pair is cut in the middle and not kept
    // together. The argument 0 is not used by this template.
    ExpectEverySize(u"a\nb", 0, u"a\r\nb");  // a size can split the CR LF
}

TEST(FormatMessageBuffer, PieceLongerThanTheReportBufferFails)
{
    // 300 units against a buffer of 260: the first 259 are kept and the NUL takes the last one.
    const std::u16string longText(300, u'x');
    const Outcome literal = FormatList(0, longText.c_str(), kPieceUnits);
    EXPECT_EQ(literal.result, 0u);
    EXPECT_EQ(literal.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(literal.Text(), longText.substr(0, kPieceUnits - 1));
    EXPECT_EQ(literal.units[kPieceUnits], kUntouchedUnit);

    const Outcome inserted = FormatList(0, u" level : %1", kPieceUnits, longText.c_str());
    EXPECT_EQ(inserted.result, 0u);
    EXPECT_EQ(inserted.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // " level : " takes 9 units and the NUL one, which leaves 260 - 10 = 250 for the inserted
    // string.
    EXPECT_EQ(inserted.Text(), u" level : " + longText.substr(0, kPieceUnits - 10));
    EXPECT_EQ(inserted.units[kPieceUnits], kUntouchedUnit);

    // One unit short of the limit still fits.
    const std::u16string fits(kPieceUnits - 1, u'y');
    EXPECT_EQ(FormatList(0, fits.c_str(), kPieceUnits).result, kPieceUnits - 1);
}

TEST(FormatMessageBuffer, EmptyMessageIsNoWorkDone)
{
    // The NUL is written even though the call reports failure, so a caller that reads the buffer
    // finds an empty string.
    const Outcome one = FormatList(0, u"", 1);
    EXPECT_EQ(one.result, 0u);
    EXPECT_EQ(one.error, static_cast<DWORD>(ERROR_NO_WORK_DONE));
    EXPECT_EQ(one.units[0], u'\0');
    EXPECT_EQ(one.units[1], kUntouchedUnit);

    // No room even for the NUL.
    const Outcome none = FormatList(0, u"", 0);
    EXPECT_EQ(none.result, 0u);
    // Lack of room is reported ahead of emptiness: the same template gives ERROR_NO_WORK_DONE as
    // soon as one unit is available.
    EXPECT_EQ(none.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(none.units[0], kUntouchedUnit);
}

TEST(FormatMessageBuffer, FilledLinesStopAtTheBufferToo)
{
    // Width 10 makes "alpha beta gamma" into "alpha beta\r\ngamma" (17 units).
    const Outcome cut = FormatList(10, u"alpha beta gamma", 13);
    EXPECT_EQ(cut.result, 0u);
    EXPECT_EQ(cut.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(Show(cut.Text()), Show(u"alpha beta\r\n"));
    EXPECT_EQ(cut.units[13], kUntouchedUnit);
    EXPECT_EQ(FormatList(10, u"alpha beta gamma", 18).result, 17u);
}

// ---------------------------------------------------------------------------
// Strings, characters and 64-bit numbers, which an int table cannot carry.

TEST(FormatMessageArguments, StringsAndCharacters)
{
    // The calls run while the table is being built. Each Outcome carries its own copy of the error
    // and buffer, so later calls do not disturb earlier rows.
    struct Row {
        Outcome got;
        const char16_t* expected;
    };
    // Typed variables, so that the nulls travel through the variadic call as pointers of the kind
    // each field reads.
    const WCHAR* const noWide = nullptr;
    const char* const noNarrow = nullptr;
    // In this wide function S, hs, C and hc take narrow text, and the byte E9 becomes U+00E9. A
    // null string prints as "(null)", which a precision cuts like other text. An insert number has
    // at most two digits, so "%100" is insert 10 followed by a 0. Zero padding applies to strings
    // as well: "abc" in "%05s" gives "00abc".
    const Row rows[] = {
        {FormatList(0, u"%1 and %2!s!", kPieceUnits, u"x", u"y"), u"x and y"},
        {FormatList(0, u"%1!S!", kPieceUnits, "abc\xe9"), u"abc\u00e9"},
        {FormatList(0, u"%1!s!|%2!S!|%1!.3s!", kPieceUnits, noWide, noNarrow), u"(null)|(null)|(nu"},
        {FormatList(0, u"[%1!5.2s!|%1!-4s!|%1!.9s!|%1!05s!]", kPieceUnits, u"abc"), u"[   ab|abc |abc|00abc]"},
        {FormatList(0, u"%1!hs!|%1!S!|%2!ls!|%2!wS!", kPieceUnits, "narrow", u"wide"), u"narrow|narrow|wide|wide"},
        {FormatList(0, u"%1!c!%2!C!%3!hc!%4!lC!", kPieceUnits, static_cast<int>(u'\u00e9'), 'x', 'y', static_cast<int>(u'\u0436')),
         u"\u00e9xy\u0436"},
        {FormatList(0, u"%100", kPieceUnits, u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j"), u"j0"},
        // Slot 1 is read as the number %1!d! asks before slot 2 is read as a string.
        {FormatList(0, u"%2!s!=%1!d!", kPieceUnits, 5, u"five"), u"five=5"},
        {FormatList(0, u"%1!I64d! %2!d! %3!llx! %4!I64u!", kPieceUnits, -5000000000LL, 7, ~0ULL, 1ULL << 63),
         u"-5000000000 7 ffffffffffffffff 9223372036854775808"},
        {FormatList(0, u"[%1!Id!|%2!Ix!]", kPieceUnits, static_cast<INT_PTR>(-9), static_cast<UINT_PTR>(0xabc)), u"[-9|abc]"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Show(row.got.Text()), Show(row.expected));
        EXPECT_EQ(row.got.result, std::u16string_view(row.expected).size()) << Show(row.expected);
        EXPECT_EQ(row.got.error, kUntouchedError) << Show(row.expected);
    }
}

TEST(FormatMessageArguments, NumberUsedAsStringIsRefused)
{
    // The device would follow 5 as a pointer.
    const Outcome got = FormatList(0, u"%1!d! %1!s!", kPieceUnits, 5);
    EXPECT_EQ(got.result, 0u);
    EXPECT_EQ(got.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The first field was fine, yet nothing was written: the clash over slot 1 is found before
    // output starts.
    EXPECT_EQ(got.units[0], kUntouchedUnit);
}

TEST(FormatMessageArguments, ArrayWithStarsAndStrings)
{
    // Slots 1 and 2 are the width 4 and precision 2 for the "Bill" in slot 3, giving "  Bi". %4 is
    // "Bob", and %5 takes width 6 from slot 5 and its string from slot 6. The total is 4 + 1 + 3 +
    // 1 + 6 = 15 units.
    const DWORD_PTR values[] = {4, 2, reinterpret_cast<DWORD_PTR>(u"Bill"), reinterpret_cast<DWORD_PTR>(u"Bob"), 6,
                                reinterpret_cast<DWORD_PTR>(u"Bill")};
    const Outcome got = FormatArray(0, u"%1!*.*s! %4 %5!*s!", kPieceUnits, values);
    EXPECT_EQ(Show(got.Text()), Show(u"  Bi Bob   Bill"));
    EXPECT_EQ(got.result, 15u);
}

// After the call the va_list stands past the last slot read: lazily, in slot
// order, once each.
int NextArgumentAfter(LPCWSTR messageTemplate, ...)
{
    std::array<WCHAR, 64> buffer{};
    va_list arguments;
    va_start(arguments, messageTemplate);
    FormatMessageW(FORMAT_MESSAGE_FROM_STRING, messageTemplate, 0, 0, buffer.data(), static_cast<DWORD>(buffer.size()),
                   &arguments);
    // The call moves this same va_list through its address, so the next value shows how many slots
    // it took. Callers must pass at least one int more than the template reads.
    const int next = va_arg(arguments, int);
    va_end(arguments);
    return next;
}

TEST(FormatMessageArguments, VaListSlotsAreReadLazilyAndOnce)
{
    // Slot 1 has to be stepped over to reach slot 2, so 3 is next. The following cases show that a
    // repeated insert reads its slot once, that nothing behind %0 is read, and that a star takes a
    // slot of its own.
    EXPECT_EQ(NextArgumentAfter(u"%2!d!", 1, 2, 3), 3);
    EXPECT_EQ(NextArgumentAfter(u"%1!d!%1!d!", 1, 2), 2);
    EXPECT_EQ(NextArgumentAfter(u"abc%0%1!d!", 1, 2), 1);
    EXPECT_EQ(NextArgumentAfter(u"[%1!*d!]", 6, 7, 8), 8);
    EXPECT_EQ(NextArgumentAfter(u"%1!I64d!%2!d!", 1LL, 2, 3), 3);  // a 64-bit value is one slot
}

// ---------------------------------------------------------------------------
// Calls the host does not serve, and missing pointers.

TEST(FormatMessageParameters, RefusedWithInvalidParameter)
{
    struct Row {
        const char* what;
        Outcome got;
    };
    std::vector<Row> rows;
    rows.push_back({"null template", FormatList(0, nullptr, kPieceUnits, 1)});
    // Made through Call directly, because FormatList adds FORMAT_MESSAGE_FROM_STRING itself. The
    // three rows after it therefore carry both flags and must be refused all the same.
    rows.push_back({"no FROM_STRING", Call(0, u"abc", kPieceUnits, nullptr)});
    rows.push_back({"FROM_SYSTEM", FormatList(FORMAT_MESSAGE_FROM_SYSTEM, u"abc", kPieceUnits)});
    rows.push_back({"FROM_HMODULE", FormatList(FORMAT_MESSAGE_FROM_HMODULE, u"abc", kPieceUnits)});
    rows.push_back({"ALLOCATE_BUFFER", FormatList(FORMAT_MESSAGE_ALLOCATE_BUFFER, u"abc", kPieceUnits)});
    rows.push_back({"inserts without arguments", Call(FORMAT_MESSAGE_FROM_STRING, u"v=%1!d!", kPieceUnits, nullptr)});
    for (const Row& row : rows) {
        EXPECT_EQ(row.got.result, 0u) << row.what;
        EXPECT_EQ(row.got.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << row.what;
        EXPECT_EQ(row.got.units[0], kUntouchedUnit) << row.what;
    }

    // Call always passes a buffer of its own, so the null buffer needs a direct call and the error
    // marked by hand.
    SetLastError(kUntouchedError);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"abc", 0, 0, nullptr, kPieceUnits, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "null buffer";
}

TEST(FormatMessageParameters, NoArgumentsNeededWithoutInserts)
{
    // The null argument list that is refused for "v=%1!d!" is accepted here, so it may be rejected
    // only once an insert needs it.
    const Outcome got = Call(FORMAT_MESSAGE_FROM_STRING, u" battery", kPieceUnits, nullptr);
    EXPECT_EQ(Show(got.Text()), Show(u" battery"));
    EXPECT_EQ(got.result, 8u);
    EXPECT_EQ(got.error, kUntouchedError);
}

}  // namespace

// ---------------------------------------------------------------------------
// A template formatted before is kept as its pieces: what is kept must follow
// the text at the address, not the address alone.

TEST(FormatMessageKeptTemplates, FollowTheTextWrittenAgainAtTheSameAddress)
{
    std::array<WCHAR, 32> source{};
    auto write = [&](std::u16string_view text) {
        // Clearing first ends the new text with a NUL and removes the tail of a longer one before
        // it. Texts must stay under 32 units for that NUL to exist.
        source.fill(u'\0');
        std::copy(text.begin(), text.end(), source.begin());
    };
    // The order matters, as each step differs from the one before in a single way: nothing, the
    // letters at equal length, the length, or only the flags. A kept template that is matched by
    // address, by length or without its flags would give the previous step's text. The malformed
    // step checks that a refusal is neither replaced by older pieces nor carried over to the next
    // text.
    struct Step {
        const char* what;
        std::u16string_view text;
        DWORD flags;
        const char16_t* expected;  // null: refused as malformed
    } steps[] = {
        {"first", u"level %1!d!%%", 0, u"level 7%"},
        {"again, kept", u"level %1!d!%%", 0, u"level 7%"},
        {"the same length, another text", u"Level %1!x!%%", 0, u"Level 7%"},
        {"longer", u"level %1!d!%% and %2", 0, u"level 7% and two"},
        {"shorter", u"lvl %1!d!", 0, u"lvl 7"},
        {"the same text, inserts ignored", u"lvl %1!d!", FORMAT_MESSAGE_IGNORE_INSERTS, u"lvl %1!d!"},
        {"malformed", u"lvl %1!q!", 0, nullptr},
        {"well formed again", u"lvl %1!u!", 0, u"lvl 7"},
    };
    // The second round brings each text back after the others have stood at the same address.
    for (int round = 0; round < 2; ++round) {
        for (const Step& step : steps) {
            write(step.text);
            // Both arguments are passed each time, though only the "longer" step reads the string.
            const Outcome got = FormatList(step.flags, source.data(), kPieceUnits, 7, u"two");
            if (step.expected == nullptr) {
                EXPECT_EQ(got.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << step.what;
                EXPECT_EQ(got.units[0], kUntouchedUnit) << step.what;
            } else {
                EXPECT_EQ(Show(got.Text()), Show(step.expected)) << step.what << ", round " << round;
            }
        }
    }
}

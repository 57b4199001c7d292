// The device script parser: every event's good and bad forms, the prologue,
// line ends, comments, and lines too long to read.
#include "host/script/device_script.h"
#include "host/script/device_script_stream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace {

using host::DeviceScript;
using host::ParseDeviceScript;
using host::Result;
using host::ScriptEvent;
using Kind = ScriptEvent::Kind;
using namespace std::string_literals;

// Two answers are the same when both succeed with equal scripts or both fail with equal errors.
// The mixed case is settled first, so that neither a missing script nor a missing error is read
// below.
bool SameAnswer(const Result<DeviceScript>& a, const Result<DeviceScript>& b)
{
    if (a.Ok() != b.Ok())
        return false;
    return a ? *a == *b : a.Error() == b.Error();
}

// A bad line's failure as the parser words it.
std::string LineError(int line, const std::string& message)
{
    return "line " + std::to_string(line) + ": " + message;
}

// The bytes parsed as the program parses them, held whole; a stream of the
// same bytes must give the same answer.
Result<DeviceScript> Parse(const std::string& text)
{
    // The string_view picks the overload for text held in memory, and the istringstream below
    // picks the one for streams. Both take their length from the string, so a script with a NUL
    // byte reaches them whole. Since every helper goes through here, each script in the tables
    // tests both ways of reading.
    auto whole = ParseDeviceScript(std::string_view(text));
    std::istringstream in(text);
    EXPECT_TRUE(SameAnswer(whole, ParseDeviceScript(in)))
        << "a stream parses differently from the same bytes held whole: " << testing::PrintToString(text);
    return whole;
}

// The parsed script, or a test failure that shows the error.
DeviceScript ParseGood(const std::string& text)
{
    // On failure an empty script is returned after the failure is recorded, so the calling test
    // carries on and its own checks add their context.
    auto result = Parse(text);
    if (!result) {
        ADD_FAILURE() << "script:\n" << text << "\nfailed: " << result.Error().message;
        return {};
    }
    return std::move(*result);
}

// The failure's message ("line N: ...").
std::string ParseBad(const std::string& text)
{
    // An unexpected success gives an empty message, which matches none of the expected ones, so
    // the caller's comparison fails too and shows which script it was.
    auto result = Parse(text);
    if (!result)
        return result.Error().message;
    ADD_FAILURE() << "script:\n" << text << "\nparsed without an error";
    return {};
}

ScriptEvent Event(Kind kind, int line)
{
    // The braces give every field its default value. The helpers below then set just what their
    // kind of event carries, and a parser that left a stray value in another field would not
    // match.
    ScriptEvent event{};
    event.kind = kind;
    event.line = line;
    return event;
}

ScriptEvent Power(int line, BYTE ac, BYTE level)
{
    auto event = Event(Kind::Power, line);
    event.acLineStatus = ac;
    event.batteryLifePercent = level;
    return event;
}

ScriptEvent Wait(int line, uint32_t minutes)
{
    auto event = Event(Kind::Wait, line);
    event.minutes = minutes;
    return event;
}

// An event as a test expects it; a type event's text stands beside it
// rather than in the script's typed text.
struct Expected {
    // The constructor is deliberately usable as a conversion: a plain ScriptEvent can stand in a
    // list of expected events next to the result of Type, and its text is then empty.
    Expected(ScriptEvent expected, std::u16string typed = {}) : event(expected), text(std::move(typed)) {}
    ScriptEvent event;
    std::u16string text;
};

Expected Type(int line, std::u16string text) { return Expected(Event(Kind::Type, line), std::move(text)); }

ScriptEvent Key(int line, BYTE virtualKey)
{
    auto event = Event(Kind::Key, line);
    event.virtualKey = virtualKey;
    return event;
}

// The expectation is in milliseconds while scripts give seconds, so "sleep 0.25" is matched by
// 250.
ScriptEvent Sleep(int line, uint32_t milliseconds)
{
    auto event = Event(Kind::Sleep, line);
    event.sleepMs = milliseconds;
    return event;
}

std::string Describe(const ScriptEvent& event, std::u16string_view text)
{
    std::ostringstream out;
    // BYTE is a character type, and a stream would print it as a character. Widening it to int
    // prints the number.
    out << "{kind " << static_cast<int>(event.kind) << ", line " << event.line << ", power "
        << int{event.acLineStatus} << "/" << int{event.batteryLifePercent} << ", minutes " << event.minutes
        << ", text " << testing::PrintToString(std::u16string(text)) << ", key " << int{event.virtualKey}
        << ", sleepMs " << event.sleepMs << "}";
    return out.str();
}

void ExpectEvents(const DeviceScript& script, const std::vector<Expected>& expected, const std::string& context)
{
    // A difference in count ends this function, which keeps the index below within both lists. The
    // calling test itself goes on.
    ASSERT_EQ(script.events.size(), expected.size()) << context;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Where a text stands in the typed text is the parser's business.
        ScriptEvent event = script.events[i];
        // The text has to be fetched before the next line clears the start and length that locate
        // it. With those cleared, the event can be compared with an expected one, where both are
        // zero.
        const std::u16string_view text = script.TextOf(event);
        event.textStart = event.textLength = 0;
        EXPECT_TRUE(event == expected[i].event && text == expected[i].text)
            << context << "\nevent " << i << ": " << Describe(event, text)
            << "\nexpected: " << Describe(expected[i].event, expected[i].text);
    }
}

// Each line follows a `show`, so that a power line is an event and not the
// start reading.
TEST(DeviceScriptTest, EachEventParses)
{
    // Numbers are decimal even with leading zeros, so 040 is 40 and not octal. Sleep times are
    // rounded to the nearest millisecond with halves going up: 0.0004 s is 0.4 ms and gives 0,
    // 0.0005 s is 0.5 ms and gives 1, and 1.9996 s gives 2000. The last code point of the UTF-8
    // row takes two UTF-16 units.
    const struct {
        std::string line;
        Expected event;
    } cases[] = {
        {"power 1 100", Power(2, 1, 100)},
        {"power 0 0", Power(2, 0, 0)},
        {"power 255 255", Power(2, 255, 255)},
        {"power 007 040", Power(2, 7, 40)},
        {"wait 0", Wait(2, 0)},
        {"wait 1000000", Wait(2, 1000000)},
        {"press left", Event(Kind::PressLeft, 2)},
        {"press right", Event(Kind::PressRight, 2)},
        {"type x", Type(2, u"x")},
        {"type h\xC3\xA9 \xF0\x9F\x98\x80", Type(2, u"h\u00E9 \U0001F600")},
        {"key home", Key(2, VK_HOME)},
        {"key end", Key(2, VK_END)},
        {"key left", Key(2, VK_LEFT)},
        {"key right", Key(2, VK_RIGHT)},
        {"key up", Key(2, VK_UP)},
        {"key down", Key(2, VK_DOWN)},
        {"key backspace", Key(2, VK_BACK)},
        {"key enter", Key(2, VK_RETURN)},
        {"key delete", Key(2, VK_DELETE)},
        {"sleep 0", Sleep(2, 0)},
        {"sleep 2", Sleep(2, 2000)},
        {"sleep 0.25", Sleep(2, 250)},
        {"sleep 1.5", Sleep(2, 1500)},
        {"sleep 0.0004", Sleep(2, 0)},
        {"sleep 0.0005", Sleep(2, 1)},
        {"sleep 1.9996", Sleep(2, 2000)},
        {"sleep 3600", Sleep(2, 3600000)},
        {"sleep 3600.000", Sleep(2, 3600000)},
        {"show", Event(Kind::Show, 2)},
        {"close", Event(Kind::Close, 2)},
        {" \twait\t 5 \t", Wait(2, 5)},
    };
    for (const auto& c : cases)
        ExpectEvents(ParseGood("show\n" + c.line + "\n"), {Event(Kind::Show, 1), c.event}, "line: " + c.line);
}

TEST(DeviceScriptTest, BadLineNamesItsNumberAndFault)
{
    // The limits are tried on both sides and beyond the width of the integer. 4294967297 is 2^32 +
    // 1 and would wrap to an acceptable 1 in 32 bits, so it must be refused by its real value.
    // Signs, hexadecimal and exponents are refused, and a fraction is taken only for seconds, with
    // digits on both sides of the point.
    const struct {
        // Rows with a NUL byte use the s suffix, because a string built from a plain literal would
        // end at the NUL. In "wait 5\r\r\n" only the last CR belongs to the line end; the other
        // stays in the word and is quoted as \x0d. The bytes ED A0 80 would encode a surrogate,
        // which UTF-8 does not allow.
        std::string script;
        int line;
        std::string message;
    } cases[] = {
        {"frob", 1, R"("frob" is not an event (power, fail, wait, press, type, key, sleep, show, close))"},
        {"Wait 5", 1, R"("Wait" is not an event (power, fail, wait, press, type, key, sleep, show, close))"},
        {"show\n  # indented", 2, R"("#" is not an event (a comment's # must be the first character of its line))"},
        {"power", 1, "power: missing the AC line status (0 to 255)"},
        {"power 1", 1, "power: missing the battery level (0 to 255)"},
        {"power 256 5", 1, R"(power: "256" is not an AC line status (0 to 255))"},
        {"power 1 -1", 1, R"(power: "-1" is not a battery level (0 to 255))"},
        {"power 1 +5", 1, R"(power: "+5" is not a battery level (0 to 255))"},
        {"power 1 2 3", 1, R"(power: unexpected "3" at the end of the line)"},
        {"fail", 1, "fail: missing what fails (softkeys, view, class or window)"},
        {"fail screen", 1, R"(fail: "screen" is not something that can fail (softkeys, view, class or window))"},
        {"fail view now", 1, R"(fail: unexpected "now" at the end of the line)"},
        {"wait", 1, "wait: missing the number of minutes (0 to 1000000)"},
        {"show\n\n# x\nshow\n\n\n\nwait x", 8, R"(wait: "x" is not a number of minutes (0 to 1000000))"},
        {"wait 1000001", 1, R"(wait: "1000001" is not a number of minutes (0 to 1000000))"},
        {"wait 4294967297", 1, R"(wait: "4294967297" is not a number of minutes (0 to 1000000))"},
        {"wait 99999999999999999999999", 1,
         R"(wait: "99999999999999999999999" is not a number of minutes (0 to 1000000))"},
        {"wait 0x10", 1, R"(wait: "0x10" is not a number of minutes (0 to 1000000))"},
        {"wait 1.5", 1, R"(wait: "1.5" is not a number of minutes (0 to 1000000))"},
        {"wait 5 minutes", 1, R"(wait: unexpected "minutes" at the end of the line)"},
        {"press", 1, "press: missing the soft key (left or right)"},
        {"press middle", 1, R"(press: "middle" is not a soft key (left or right))"},
        {"press left twice", 1, R"(press: unexpected "twice" at the end of the line)"},
        {"type", 1, "type: nothing to type (the text follows the one space after type)"},
        {"type ", 1, "type: nothing to type (the text follows the one space after type)"},
        {"type \r\n", 1, "type: nothing to type (the text follows the one space after type)"},
        {"type caf\xC3", 1, "type: the text is not valid UTF-8"},
        {"type \xED\xA0\x80", 1, "type: the text is not valid UTF-8"},
        {"key", 1, "key: missing the key name (home, end, left, right, up, down, backspace, enter, delete)"},
        {"key tab", 1, R"(key: "tab" is not a key name (home, end, left, right, up, down, backspace, enter, delete))"},
        {"key HOME", 1,
         R"(key: "HOME" is not a key name (home, end, left, right, up, down, backspace, enter, delete))"},
        {"key up up", 1, R"(key: unexpected "up" at the end of the line)"},
        {"sleep", 1, "sleep: missing the number of seconds (0 to 3600)"},
        {"sleep 3601", 1, R"(sleep: "3601" is not a number of seconds (0 to 3600))"},
        {"sleep 3600.001", 1, R"(sleep: "3600.001" is not a number of seconds (0 to 3600))"},
        {"sleep .5", 1, R"(sleep: ".5" is not a number of seconds (0 to 3600))"},
        {"sleep 5.", 1, R"(sleep: "5." is not a number of seconds (0 to 3600))"},
        {"sleep 1.2.3", 1, R"(sleep: "1.2.3" is not a number of seconds (0 to 3600))"},
        {"sleep 1e3", 1, R"(sleep: "1e3" is not a number of seconds (0 to 3600))"},
        {"sleep -1", 1, R"(sleep: "-1" is not a number of seconds (0 to 3600))"},
        {"sleep 1 2", 1, R"(sleep: unexpected "2" at the end of the line)"},
        {"show all", 1, R"(show: unexpected "all" at the end of the line)"},
        {"close\tnow", 1, R"(close: unexpected "now" at the end of the line)"},
        {"wait 5\r\r\n", 1, R"(wait: "5\x0d" is not a number of minutes (0 to 1000000))"},
        {"wait \"\\\x01\xC3\xA9", 1, R"(wait: "\"\\\x01\xc3\xa9" is not a number of minutes (0 to 1000000))"},
        {"wait " + std::string(50, '7'), 1,
         R"(wait: ")" + std::string(40, '7') + R"(..." is not a number of minutes (0 to 1000000))"},
        {"show\nshow\nfail view", 3, "fail: must come before the first event other than power or fail (line 1)"},
        {"power 1 50\n# start\nwait 1\npower 0 50\nfail softkeys", 5,
         "fail: must come before the first event other than power or fail (line 3)"},
        {"show\nsh\0w\n"s, 2, "the line contains a NUL byte"},
        {"# comment\0\n"s, 1, "the line contains a NUL byte"},
        {"show\nfrob\nalso bad\n", 2,
         R"("frob" is not an event (power, fail, wait, press, type, key, sleep, show, close))"},
    };
    for (const auto& c : cases) {
        const std::string error = ParseBad(c.script);
        // PrintToString escapes control characters, so a script with CR or NUL bytes stays
        // readable in the failure.
        EXPECT_EQ(error, LineError(c.line, c.message)) << "script: " << testing::PrintToString(c.script);
    }
}

TEST(DeviceScriptTest, PrologueSetsTheStartingDevice)
{
    const DeviceScript script = ParseGood("# the phone at start\n"
                                          "power 1 30\n"
                                          "fail view\n"
                                          "\n"
                                          "power 0 45\n"
                                          "fail view\n"
                                          "wait 2\n"
                                          "power 1 44\n"
                                          "show\n");
    EXPECT_EQ(script.startReading, (std::pair<BYTE, BYTE>{0, 45}));
    EXPECT_TRUE(script.failView);
    EXPECT_FALSE(script.failSoftKeys);
    ExpectEvents(script, {Wait(7, 2), Power(8, 1, 44), Event(Kind::Show, 9)}, "prologue then events");

    // A script may consist of a prologue alone. Its power line sets the reading and does not count
    // as an event.
    const DeviceScript onlyPower = ParseGood("power 1 100\n");
    EXPECT_EQ(onlyPower.startReading, (std::pair<BYTE, BYTE>{1, 100}));
    EXPECT_TRUE(onlyPower.events.empty());
}

TEST(DeviceScriptTest, ScriptWithoutPrologueLeavesTheDeviceAlone)
{
    // Failures of the class or the window are accepted but must not set either of the two flags
    // compared here. In the last row close ends the prologue, so the power line after it counts as
    // a second event and no starting reading is set.
    const struct {
        std::string script;
        bool failSoftKeys, failView;
        std::size_t events;
    } cases[] = {
        {"", false, false, 0},
        {"\n \t\n# nothing\n", false, false, 0},
        {"fail softkeys\nclose", true, false, 1},
        {"fail softkeys\nfail view", true, true, 0},
        {"fail class\nfail window\nclose", false, false, 1},
        {"close\npower 1 1", false, false, 2},
    };
    for (const auto& c : cases) {
        const DeviceScript script = ParseGood(c.script);
        const std::string context = "script: " + testing::PrintToString(c.script);
        // An absent reading is distinct from a reading of 0 and 0, which a script can ask for with
        // "power 0 0".
        EXPECT_EQ(script.startReading, std::nullopt) << context;
        EXPECT_EQ(script.failSoftKeys, c.failSoftKeys) << context;
        EXPECT_EQ(script.failView, c.failView) << context;
        EXPECT_EQ(script.events.size(), c.events) << context;
    }
}

TEST(DeviceScriptTest, CrLfLinesCommentsAndBlankLinesKeepLineNumbers)
{
    const DeviceScript script = ParseGood("#\tcomment, # first\r\n"
                                          "\r\n"
                                          " \t \r\n"
                                          "wait 3\r\n"
                                          "#wait x\r\n"
                                          "type ok\r\n"
                                          "key enter\r\n"
                                          "close");  // the last line needs no line end
    ExpectEvents(script, {Wait(4, 3), Type(6, u"ok"), Key(7, VK_RETURN), Event(Kind::Close, 8)}, "CR LF script");
}

TEST(DeviceScriptTest, TypeKeepsTheTextAfterOneSeparatorExactly)
{
    // Blanks before the word type are dropped, then exactly one space or tab is taken as the
    // separator and the rest is typed as it stands. Four spaces after type therefore type three. A
    // CR inside the text is kept, and only the one directly before the LF is removed.
    const struct {
        std::string line;
        std::u16string text;
    } cases[] = {
        {"type  two leading, one trailing ", u" two leading, one trailing "},
        {"type    ", u"   "},
        {"type\tafter a tab", u"after a tab"},
        {"type \tx\t", u"\tx\t"},
        {"  type indented", u"indented"},
        {"type # not a comment", u"# not a comment"},
        {"type wait 5", u"wait 5"},
        {"type a\rb\r\n", u"a\rb"},
    };
    for (const auto& c : cases)
        ExpectEvents(ParseGood("show\n" + c.line), {Event(Kind::Show, 1), Type(2, c.text)}, "line: " + c.line);
}

TEST(DeviceScriptTest, LineLengthIsLimitedWithoutItsLineEnd)
{
    // "type " takes 5 bytes, so the 4091 letters after it make a line of exactly 4096 bytes, the
    // longest accepted. The line end is not counted, whether it is LF, CR LF or missing.
    const std::string longest = "type " + std::string(host::kMaxScriptLineBytes - 5, 'a');
    const std::u16string typed(host::kMaxScriptLineBytes - 5, u'a');
    ExpectEvents(ParseGood(longest + "\n"), {Type(1, typed)}, "4096 bytes and LF");
    ExpectEvents(ParseGood(longest + "\r\n"), {Type(1, typed)}, "4096 bytes and CR LF");
    ExpectEvents(ParseGood(longest), {Type(1, typed)}, "4096 bytes at the end");

    const std::string tooLong = "the line is longer than 4096 bytes";
    EXPECT_EQ(ParseBad("show\n" + longest + "a\n"), LineError(2, tooLong));
    // One CR belongs to the line end and the other to the line, which makes it 4097 bytes long.
    EXPECT_EQ(ParseBad("show\n" + longest + "\r\r\n"), LineError(2, tooLong));
    // The limit holds for comments too, and for a last line without an LF.
    EXPECT_EQ(ParseBad(std::string(5001, '#')), LineError(1, tooLong));
}

// An endless line with no LF: a parser that read lines whole would never
// return.
class EndlessLine : public std::streambuf {
public:
    std::size_t Served() const { return served_; }

protected:
    // The stream calls this whenever its buffer is used up. It offers the same 1024 bytes again
    // and never reports an end, so only the reader can stop the reading.
    int_type underflow() override
    {
        // Counts whole chunks as they are handed out, so the total can be higher than what the
        // parser has really consumed.
        served_ += chunk_.size();
        setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::string chunk_ = std::string(1024, 'x');
    std::size_t served_ = 0;
};

TEST(DeviceScriptTest, EndlessLineIsRejectedAfterItsLimit)
{
    // The stream keeps a pointer to its buffer, so the source is declared first and is destroyed
    // last.
    EndlessLine source;
    std::istream in(&source);
    auto result = ParseDeviceScript(in);
    // An assertion is needed here, since the next line reads an error that exists only after a
    // failure.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Error().message, LineError(1, "the line is longer than 4096 bytes"));
    // The allowance of 2048 bytes is two chunks. The 4097th byte, which proves the line too long,
    // already needs a fifth chunk, or 5120 bytes served, and the bound of 6144 leaves room for one
    // more.
    EXPECT_LE(source.Served(), host::kMaxScriptLineBytes + 2048);
}

TEST(DeviceScriptTest, AFailurePrefixesTheLine)
{
    // Every line before the seventh is good, including a power line that follows show and is an
    // event there. The number in the message must count the blank line and the comment as well as
    // the events.
    EXPECT_EQ(ParseBad("show\n\n# a comment\npower 0 40\nshow\nwait 1\nwait x\n"),
              R"(line 7: wait: "x" is not a number of minutes (0 to 1000000))");
}

}  // namespace

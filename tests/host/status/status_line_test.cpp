// The status bar's line from the report view's text: every kind of report
// the program writes, an empty view and text nobody would call a report,
// each read back as a bar reads it (the JSON parsed, not matched).
#include "host/status/status_line.h"
#include "support/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::FormatStatusLine;
using host::StatusFormat;

// Formats report views, given as UTF-16 text, into a status line and checks both of its forms: the
// plain text, and a JSON object that is parsed before its members are compared. One table of cases
// drives both forms, so they are held to the same text. A second test formats twice into one
// string, to show that a line replaces the last and reuses its storage.
const std::u16string kNote = u" \r\nthe longer i run, the better this guess gets";

struct Case {
    const char* what;
    std::u16string view;
    std::string text;   // also the plain line, without its line feed
    std::string cssClass;
    // Empty means the JSON member is present but null, not left out.
    std::optional<int> percentage;
    // Counts only when the level cannot be told: with NoBattery a level of 255 gives "no battery",
    // while a level of 40 still gives its time left.
    host::CannotTell why = host::CannotTell::Unknown;  // what the device knows of a reading it cannot tell
};

TEST(StatusLine, EachReportGivesTheFiguresItShows)
{
    // An unusable level makes the class "unknown" even where the view says battery or charging. At
    // 255 the time left is dropped too, but at 1234 it is kept: the text stays "1h:0m" and only
    // the percentage is null. The three bytes before the charging time are the UTF-8 lightning
    // mark.
    const Case cases[] = {
        {"on battery", u" battery level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 16h:15m\r\n" + kNote,
         "16h:15m", "battery", 40},
        {"on the charger", u" charging  level : 41%\r\n start level : 40%\r\n time running: 0h:5m\r\n time left: 16h:40m\r\n" + kNote,
         "\xE2\x9A\xA1 16h:40m", "charging", 41},
        {"power line unknown", u" level : 7%\r\n start level : 9%\r\n time running: 1h:2m\r\n time left: 0h:30m\r\n" + kNote,
         "0h:30m", "unknown", 7},
        {"level unknown (255): the time left means nothing", u" battery level : 255%\r\n start level : 40%\r\n time running: 0h:3m\r\n time left: 0h:-36m\r\n" + kNote,
         "?", "unknown", std::nullopt},
        {"cannot tell on a machine without a battery", u" level : 255%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: -67h:-44m\r\n" + kNote,
         "no battery", "unknown", std::nullopt, host::CannotTell::NoBattery},
        {"cannot tell on the charger: no lightning mark", u" charging  level : 255%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: -67h:-44m\r\n" + kNote,
         "?", "unknown", std::nullopt},
        {"a machine without a battery that reads a level after all", u" battery level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 16h:15m\r\n" + kNote,
         "16h:15m", "battery", 40, host::CannotTell::NoBattery},
        {"the three-days line",
         u" battery level : 99%\r\n start level : 99%\r\n the battery is full and i think we are going to last 3 days\r\n"
         u" time running: 0h:0m\r\n time left: 2450h:0m\r\n" + kNote,
         "2450h:0m", "battery", 99},
        {"empty view (the first reading was 100)", u"", "", "unknown", std::nullopt},
        {"typed text, no report", u"hello \"there\"", "", "unknown", std::nullopt},
        {"a level with too many digits", u" battery level : 1234%\r\n time left: 1h:0m", "1h:0m", "unknown", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string line;
        FormatStatusLine(StatusFormat::Plain, c.view, line, c.why);
        EXPECT_EQ(line, c.text + "\n") << c.what;

        FormatStatusLine(StatusFormat::Json, c.view, line, c.why);
        ASSERT_TRUE(line.ends_with("}\n")) << c.what << ": " << line;
        // The first line feed must be the last character, so those inside the view have to be
        // escaped in the tooltip.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << c.what << ": one line: " << line;
        const json::ParseResult parsed = json::Parse(line);
        ASSERT_TRUE(parsed.value) << c.what << ": " << parsed.error << " in " << line;
        const json::Object* object = parsed.value->AsObject();
        ASSERT_NE(object, nullptr) << c.what << ": " << line;
        // With the check of the four names below, this rules out both a missing member and an
        // extra one.
        EXPECT_EQ(object->size(), 4u) << c.what << ": " << line;
        // Gives null for an absent member, so the presence check has to come before the lookups
        // that are dereferenced.
        auto member = [&](const char* name) -> const json::Value* {
            auto it = object->find(name);
            return it == object->end() ? nullptr : &it->second;
        };
        ASSERT_TRUE(member("text") && member("tooltip") && member("class") && member("percentage")) << line;
        EXPECT_EQ(*member("text")->String(), c.text) << c.what;
        EXPECT_EQ(*member("class")->String(), c.cssClass) << c.what;
        std::string viewUtf8;
        for (char16_t unit : c.view)
            viewUtf8 += static_cast<char>(unit);  // the cases' views are ASCII
        // Compared after parsing, so the quotes in the typed text and the view's line ends must
        // survive escaping and come back unchanged.
        EXPECT_EQ(*member("tooltip")->String(), viewUtf8) << c.what << ": the whole view, as it is";
        if (c.percentage) {
            // Number() is null for a value that is no number; stopping here keeps the next line
            // from dereferencing it.
            ASSERT_NE(member("percentage")->Number(), nullptr) << c.what << ": " << line;
            EXPECT_EQ(*member("percentage")->Number(), *c.percentage) << c.what;
        } else {
            EXPECT_TRUE(member("percentage")->IsNull()) << c.what << ": " << line;
        }
    }
}

TEST(StatusLine, ALineIsBuiltInTheSameBufferEachTime)
{
    std::string line;
    const std::u16string report =
        u" battery level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 16h:15m\r\n" + kNote;
    FormatStatusLine(StatusFormat::Json, report, line);
    // A copy, since the second call overwrites the buffer.
    const std::string first = line;
    // Taken after the first call has grown the string; a second call that built a new string and
    // moved it in would change this address.
    const char* storage = line.data();
    FormatStatusLine(StatusFormat::Json, report, line);
    // Appending instead of replacing would leave the report in the buffer twice.
    EXPECT_EQ(line, first) << "nothing of the last line is left over";
    EXPECT_EQ(line.data(), storage) << "a line of the same size needs no new storage";
}

}  // namespace

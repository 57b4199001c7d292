// The status bar's line from the report view's text and the device's own
// reading.
#include "host/status/status_line.h"
#include "support/json_value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::FormatStatusLine;
using host::StatusFormat;

// Starts with a space and a line break, so in a view built by the report lambda below a line
// holding one space stands between the time left and this sentence.
const std::u16string kNote = u" \r\nthe longer i run, the better this guess gets";

using Line = host::DeviceReading::Line;

// What the device read beside each report.
host::DeviceReading Reads(Line line, std::optional<int> level, bool noBattery = false)
{
    // The leading true marks a reading as taken; the cases where the device has read nothing yet
    // pass {} instead of calling this.
    return host::DeviceReading{true, line, level, noBattery};
}

// One view and device reading with what all three formats must make of them. text is checked in
// each format, cssClass, percentage and tooltip only in the JSON, urgent only in i3blocks' line. A
// percentage of nullopt stands for a JSON null, not for a missing member.
struct Case {
    const char* what;
    std::u16string view;
    host::DeviceReading device;
    std::string text;   // also the plain line, without its line feed
    std::string cssClass;
    std::optional<int> percentage;
    std::string tooltip = {};  // empty: the whole view, as it is
    bool urgent = false;  // in i3blocks' line
};

// Every state of the battery a bar shows: each report the program writes,
// the levels it writes none for, a level it cannot tell, an empty view and
// text nobody would call a report; in each format, read back as a bar reads
// it (the JSON parsed, not matched).
TEST(StatusLine, EachStateOfTheBatteryGivesTheLineABarShows)
{
    // Builds a view from its level line and its time left. Both are widened one char at a time,
    // which is right only for ASCII, so arguments must stay ASCII.
    auto report = [](const char* first, const char* left) {
        std::u16string view;
        for (const char* c = first; *c; c++)
            view += static_cast<char16_t>(*c);
        // The start level stays 40% whatever the level line says: in the case at 41% a percentage
        // taken from this line would come out as 40 and fail.
        view += u"\r\n start level : 40%\r\n time running: 0h:5m\r\n time left: ";
        for (const char* c = left; *c; c++)
            view += static_cast<char16_t>(*c);
        return view + u"\r\n" + kNote;
    };
    const std::u16string battery40 = report(" battery level : 40%", "16h:15m");
    // Written out because its start level and running time differ from those the lambda fixes.
    // Neither the 255 nor the negative time may reach the bar: the cases using it expect "no
    // battery" and no percentage.
    const std::u16string cannotTell = u" level : 255%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: -67h:-44m\r\n" + kNote;
    // On battery the class changes at 20 and at 10: 21 is "battery", 20 and 11 are "warning", 10
    // and 0 are "critical" and urgent. The power line comes before the level, so 5% on the charger
    // is "charging" and 7% with the line unknown is "unknown", neither urgent. The device's level
    // wins over an older report: a view at 99% with a reading of 100 gives "full" and 100.
    const Case cases[] = {
        {"on battery", battery40, Reads(Line::Battery, 40), "16h:15m", "battery", 40},
        {"on the charger", report(" charging  level : 41%", "16h:40m"), Reads(Line::Charger, 41),
         "\xE2\x9A\xA1 16h:40m", "charging", 41},
        {"above the warning level", report(" battery level : 21%", "8h:0m"), Reads(Line::Battery, 21), "8h:0m", "battery", 21},
        {"at the warning level", report(" battery level : 20%", "7h:0m"), Reads(Line::Battery, 20), "7h:0m", "warning", 20},
        {"above the critical level", report(" battery level : 11%", "4h:0m"), Reads(Line::Battery, 11), "4h:0m", "warning", 11},
        {"at the critical level", report(" battery level : 10%", "3h:0m"), Reads(Line::Battery, 10), "3h:0m", "critical", 10, "", true},
        {"empty", report(" battery level : 0%", "0h:0m"), Reads(Line::Battery, 0), "0h:0m", "critical", 0, "", true},
        {"low, on the charger: on its way up", report(" charging  level : 5%", "1h:0m"), Reads(Line::Charger, 5),
         "\xE2\x9A\xA1 1h:0m", "charging", 5},
        {"power line unknown", report(" level : 7%", "0h:30m"), Reads(Line::Unknown, 7), "0h:30m", "unknown", 7},
        {"full on the charger, no report yet (none is written at 100%)", u"", Reads(Line::Charger, 100), "full", "full",
         100, "battery full: the device reads 100%, on the charger"},
        {"full, the view still holding the report of 99%", report(" charging  level : 99%", "40h:0m"),
         Reads(Line::Charger, 100), "full", "full", 100, "battery full: the device reads 100%, on the charger"},
        {"full, just off the charger", u"", Reads(Line::Battery, 100), "full", "full", 100,
         "battery full: the device reads 100%, on battery"},
        {"level unknown (255): the time left means nothing", report(" battery level : 255%", "0h:-36m"),
         Reads(Line::Battery, std::nullopt), "?", "unknown", std::nullopt, "the device cannot tell the battery's level, on battery"},
        {"no battery, on mains power", cannotTell, Reads(Line::Charger, std::nullopt, true), "no battery", "unknown",
         std::nullopt, "no battery: the device finds none in this machine, on the charger"},
        {"no battery, the power line unknown", cannotTell, Reads(Line::Unknown, std::nullopt, true), "no battery",
         "unknown", std::nullopt, "no battery: the device finds none in this machine"},
        {"the three-days line",
         u" battery level : 99%\r\n start level : 99%\r\n the battery is full and i think we are going to last 3 days\r\n"
         u" time running: 0h:0m\r\n time left: 2450h:0m\r\n" + kNote,
         Reads(Line::Battery, 99), "2450h:0m", "battery", 99},
        {"empty view, no reading yet", u"", {}, "", "unknown", std::nullopt},
        {"typed text, no report", u"hello \"there\"", {}, "", "unknown", std::nullopt},
        {"a level with too many digits", u" battery level : 1234%\r\n time left: 1h:0m", {}, "1h:0m", "unknown", std::nullopt},
    };
    for (const Case& c : cases) {
        // Shared by the three formats, so each call after the first must replace what the last one
        // left. A plain "16h:15m" kept before the JSON would put a line feed at index 7 and fail
        // the one-line check in parse.
        std::string line;
        FormatStatusLine(StatusFormat::Plain, c.view, line, c.device);
        EXPECT_EQ(line, c.text + "\n") << c.what;

        // The lambda returns a value, so it cannot use ASSERT macros, which return nothing. It
        // records a failure and gives back an empty object, which the size checks after it then
        // reject as well.
        auto parse = [&](const std::string& text) -> json::Object {
            EXPECT_TRUE(text.ends_with("}\n")) << c.what << ": " << text;
            // The first line feed must also be the last character. For an empty text both sides
            // wrap to the same largest value and agree, so it is the check above that catches
            // that.
            EXPECT_EQ(text.find('\n'), text.size() - 1) << c.what << ": one line: " << text;
            const json::ParseResult parsed = json::Parse(text);
            if (!parsed.value || !parsed.value->AsObject()) {
                ADD_FAILURE() << c.what << ": " << parsed.error << " in " << text;
                return {};
            }
            return *parsed.value->AsObject();
        };
        FormatStatusLine(StatusFormat::I3blocks, c.view, line, c.device);
        const json::Object block = parse(line);
        // The exact size means a block that is not urgent must leave the member out, not carry it
        // as "false".
        EXPECT_EQ(block.size(), c.urgent ? 2u : 1u) << c.what << ": " << line;
        // Guards the dereference below. A failed ASSERT leaves the whole test, so the cases after
        // this one are not run.
        ASSERT_TRUE(block.count("full_text") && block.at("full_text").String()) << c.what << ": " << line;
        EXPECT_EQ(*block.at("full_text").String(), c.text) << c.what;
        if (c.urgent) {
            ASSERT_TRUE(block.count("urgent") && block.at("urgent").String()) << c.what << ": " << line;
            // The value is the string "true", not a JSON boolean.
            EXPECT_EQ(*block.at("urgent").String(), "true") << c.what;
        }

        FormatStatusLine(StatusFormat::Json, c.view, line, c.device);
        const json::Object object = parse(line);
        EXPECT_EQ(object.size(), 4u) << c.what << ": " << line;
        // Gives null for an absent member, so presence can be asserted before anything is read
        // through the pointer, which leads into object.
        auto member = [&](const char* name) -> const json::Value* {
            auto it = object.find(name);
            return it == object.end() ? nullptr : &it->second;
        };
        ASSERT_TRUE(member("text") && member("tooltip") && member("class") && member("percentage")) << line;
        EXPECT_EQ(*member("text")->String(), c.text) << c.what;
        EXPECT_EQ(*member("class")->String(), c.cssClass) << c.what;
        std::string viewUtf8;
        for (char16_t unit : c.view)
            viewUtf8 += static_cast<char>(unit);  // the cases' views are ASCII
        // The parser has undone the escapes by now, so the view's line breaks and the quotes in
        // the typed text must come back exactly as they went in.
        EXPECT_EQ(*member("tooltip")->String(), c.tooltip.empty() ? viewUtf8 : c.tooltip) << c.what;
        if (c.percentage) {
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
    // Called without a reading, so the default for the device applies.
    FormatStatusLine(StatusFormat::Json, report, line);
    const std::string first = line;
    // Kept only to compare addresses. The tooltip carries the whole report, well over a hundred
    // characters, so the text lies in allocated storage and a new allocation would show as a
    // different address.
    const char* storage = line.data();
    FormatStatusLine(StatusFormat::Json, report, line);
    EXPECT_EQ(line, first) << "nothing of the last line is left over";
    EXPECT_EQ(line.data(), storage) << "a line of the same size needs no new storage";
}

}  // namespace

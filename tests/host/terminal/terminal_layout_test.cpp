// The terminal around the phone: the phone whole and centred at every size
// that holds it, the notice at every size that does not, the key help within
// the width with quit first, and the canvas keeping wide characters whole.
#include "host/terminal/terminal_layout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using host::Canvas;
using host::CellStyle;
using host::CellPicture;
using host::TerminalSize;
using host::TerminalLines;

// A stand-in for the device's 32 by 16 screen: a title, a line of text with
// a wide character and an accent, a soft-key bar, and the caret.
CellPicture Phone()
{
    Canvas canvas(32, 16, true);
    canvas.Fill(0, 0, 1, 32, CellStyle::Inverse);
    canvas.Write(0, 1, U"Pellworth 0.7", CellStyle::Inverse);
    canvas.Write(1, 0, U"abcd\u65E5 cafe\u0301", CellStyle::Plain);
    canvas.Fill(15, 0, 16, 15, CellStyle::Inverse);
    canvas.Write(15, 4, U"Refresh", CellStyle::Inverse);
    canvas.Fill(15, 17, 16, 32, CellStyle::Inverse);
    canvas.SetCursor(1, 6);
    return canvas.Picture();
}

TerminalLines Text(bool unicode = true)
{
    TerminalLines text;
    text.power = "simulated battery, on battery: 80%";
    text.batteryKeys = true;
    text.unicode = unicode;
    return text;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += piece;
    return out;
}

std::vector<std::string> Lines(const CellPicture& picture)
{
    std::vector<std::string> lines;
    std::istringstream in(picture.Text());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The picture's words, one space between them, whatever rows they are on.
std::string Words(const CellPicture& picture)
{
    std::istringstream in(picture.Text());
    std::string words;
    for (std::string word; in >> word;)
        words += (words.empty() ? "" : " ") + word;
    return words;
}

TEST(TerminalLayoutTest, ThePhoneNeedsItsFrameAndTwoLines)
{
    EXPECT_EQ(host::NeededTerminal({32, 16}), (TerminalSize{34, 20}));
}

TEST(TerminalLayoutTest, EachSizeShowsTheWholePhoneOrTheSizeItNeeds)
{
    const struct {
        TerminalSize terminal;
        bool phone;
    } cases[] = {
        {{200, 60}, true}, {{80, 24}, true}, {{34, 20}, true}, {{33, 20}, false},
        {{34, 19}, false}, {{40, 12}, false}, {{10, 4}, false}, {{0, 0}, false},
    };
    for (const auto& c : cases) {
        for (bool unicode : {true, false}) {
            const CellPicture picture = host::TerminalLayout().LayOut(Phone(), Text(unicode), c.terminal);
            const std::string where = std::to_string(c.terminal.columns) + "x" + std::to_string(c.terminal.rows) +
                                      (unicode ? "" : ", ASCII") + ":\n" + picture.Text();
            ASSERT_EQ(picture.rows.size(), static_cast<size_t>(c.terminal.rows)) << where;
            for (const auto& row : picture.rows)
                ASSERT_EQ(row.text.size(), static_cast<size_t>(c.terminal.columns)) << where;
            const std::string words = Words(picture);
            if (!c.phone) {
                const std::string times = unicode ? "\u00D7" : "x";
                if (c.terminal.rows > 0) {
                    EXPECT_NE(words.find("34" + times + "20"), std::string::npos) << where;
                }
                if (c.terminal.columns >= 34) {
                    EXPECT_EQ(words, "make the terminal at least 34" + times + "20") << where;
                }
                EXPECT_FALSE(picture.cursor) << where;
                continue;
            }
            // The frame, centred, around the phone's rows as they were.
            const std::vector<std::string> lines = Lines(picture);
            const int top = (c.terminal.rows - 20) / 2, left = (c.terminal.columns - 34) / 2;
            ASSERT_GT(lines.size(), static_cast<size_t>(top + 19)) << where;
            EXPECT_EQ(lines[top], std::string(static_cast<size_t>(left), ' ') +
                                      (unicode ? "\u256D" + Repeat("\u2500", 32) + "\u256E" : "+" + Repeat("-", 32) + "+"))
                << where;
            EXPECT_NE(lines[top + 1].find(" Pellworth 0.7"), std::string::npos) << where;
            EXPECT_NE(lines[top + 2].find(unicode ? "abcd\u65E5 cafe\u0301" : "abcd?? cafe"), std::string::npos)
                << where;
            EXPECT_NE(lines[top + 16].find("    Refresh"), std::string::npos) << where;
            EXPECT_NE(lines[top + 18].find("simulated battery, on battery: 80%"), std::string::npos) << where;
            EXPECT_EQ(lines[top + 19].find_first_not_of(' '), lines[top + 19].find("Esc quit")) << where;
            ASSERT_TRUE(picture.cursor) << where;
            EXPECT_EQ(*picture.cursor, (host::PictureCursor{top + 2, left + 7})) << where;
        }
    }
}

TEST(TerminalLayoutTest, TheNoticeRecoversNothingButTheSize)
{
    // The phone comes back the moment the terminal is large enough: the
    // layout keeps nothing from one size to the next.
    const CellPicture small = host::TerminalLayout().LayOut(Phone(), Text(), {33, 19});
    const CellPicture again = host::TerminalLayout().LayOut(Phone(), Text(), {80, 24});
    EXPECT_EQ(again, host::TerminalLayout().LayOut(Phone(), Text(), {80, 24}));
    EXPECT_NE(Words(again).find("Pellworth 0.7"), std::string::npos) << again.Text();
    EXPECT_EQ(Words(small).find("Pellworth"), std::string::npos) << small.Text();
}

TEST(TerminalLayoutTest, KeyHelpFitsWithQuitFirst)
{
    // At 80 columns, all of it on one line.
    const auto full = host::KeyHelp(true, true, 80, 1);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0], U"Esc quit \u00B7 F1/F2 soft keys \u00B7 F5 charger \u00B7 F6/F7 level -/+");
    EXPECT_EQ(host::KeyHelp(false, false, 80, 1), std::vector<std::u32string>{U"Esc quit | F1/F2 soft keys"});

    for (bool battery : {true, false})
        for (bool unicode : {true, false})
            for (int width = 8; width <= 80; width++)
                for (int lines = 1; lines <= 3; lines++) {
                    const auto help = host::KeyHelp(battery, unicode, width, lines);
                    std::string where = std::to_string(width) + " cells, " + std::to_string(lines) + " lines" +
                                        (battery ? ", battery keys" : "") + (unicode ? "" : ", ASCII");
                    ASSERT_FALSE(help.empty()) << where;
                    EXPECT_LE(help.size(), static_cast<size_t>(lines)) << where;
                    EXPECT_EQ(help[0].substr(0, 8), U"Esc quit") << where;
                    for (const auto& line : help)
                        EXPECT_LE(host::CellsOf(line), width) << where;
                }
    // Narrower, it wraps where it has the rows, and shortens where not.
    EXPECT_EQ(host::KeyHelp(true, true, 34, 2),
              (std::vector<std::u32string>{U"Esc quit \u00B7 F1/F2 soft keys", U"F5 charger \u00B7 F6/F7 level -/+"}));
    EXPECT_EQ(host::KeyHelp(true, true, 34, 1), std::vector<std::u32string>{U"Esc quit \u00B7 F1/F2 keys \u00B7 F5 AC"});
}

TEST(TerminalLayoutTest, ALongPowerLineIsShortenedAndTheNoticeTakesItsPlace)
{
    TerminalLines text = Text();
    text.power = "real battery (/sys/class/power_supply/and/a/long/way/down)";
    std::vector<std::string> lines = Lines(host::TerminalLayout().LayOut(Phone(), text, {34, 20}));
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[18], "real battery (/sys/class/power_su\u2026");

    text.notice = "brought forward by a second start";
    text.highlight = true;
    const CellPicture lit = host::TerminalLayout().LayOut(Phone(), text, {80, 24});
    lines = Lines(lit);
    EXPECT_NE(lines[20].find("brought forward by a second start"), std::string::npos) << lit.Text();
    EXPECT_EQ(lit.rows[2].styles[23], CellStyle::Highlight) << "the frame's corner";
    EXPECT_EQ(host::TerminalLayout().LayOut(Phone(), Text(), {80, 24}).rows[2].styles[23], CellStyle::Plain);
}

TEST(CanvasTest, WideCharactersStayWhole)
{
    Canvas canvas(6, 1, true);
    EXPECT_EQ(canvas.Write(0, 0, U"\u65E5\u672Ca", CellStyle::Plain), 5);
    EXPECT_EQ(canvas.Put(0, 5, U'\u65E5', CellStyle::Plain), 1) << "no room for the second half: a space";
    // Drawing over half a wide character takes the whole of it away.
    canvas.Put(0, 1, U'x', CellStyle::Plain);
    canvas.Write(0, 4, U"e\u0301\u0301\u0301\u0301\u0301\u0301", CellStyle::Plain);
    CellPicture picture = canvas.Picture();
    EXPECT_EQ(picture.Text(), " x\u672Ce\u0301\u0301\u0301\u0301\n") << "at most four marks a cell";
    EXPECT_EQ(picture.rows[0].text[3], host::PictureRow::kWideCharacterTail);

    // Control characters and lone surrogates show as marks; without Unicode
    // each cell a character takes shows a '?'.
    Canvas ascii(8, 1, false);
    ascii.Write(0, 0, U"\u65E5\r\xD800\u00E9", CellStyle::Plain);
    EXPECT_EQ(ascii.Picture().Text(), "?????\n");
    Canvas unicode(8, 1, true);
    unicode.Write(0, 0, U"a\r\xD800", CellStyle::Plain);
    EXPECT_EQ(unicode.Picture().Text(), "a\u25A1\uFFFD\n");
}

// The terminal's layout is kept from one drawing to the next and only the
// phone's rows copied in again while nothing around them changes: at each
// step it must give what a layout made afresh gives.
TEST(TerminalLayoutTest, ALayoutKeptBetweenDrawingsGivesWhatAFreshOneGives)
{
    CellPicture changed = Phone();
    {
        Canvas canvas(32, 16, true);
        canvas.Write(1, 0, U"\u65E5x e\u0301\u0301 longer text on the row", CellStyle::Plain);
        canvas.Write(7, 30, U"\u65E5\u65E5", CellStyle::Inverse);
        changed = canvas.Picture();  // no caret, marks and wide characters elsewhere
    }
    TerminalLines lit = Text();
    lit.highlight = true;
    lit.notice = "brought forward";
    TerminalLines lower = Text();
    lower.power = "simulated battery, on battery: 79%";
    struct Step {
        const char* what;
        CellPicture phone;
        TerminalLines text;
        TerminalSize size;
    };
    const Step steps[] = {
        {"first", Phone(), Text(), {80, 24}},
        {"the same again", Phone(), Text(), {80, 24}},
        {"the phone changed", changed, Text(), {80, 24}},
        {"changed back", Phone(), Text(), {80, 24}},
        {"lit", Phone(), lit, {80, 24}},
        {"no longer lit", changed, Text(), {80, 24}},
        {"a new power line", changed, lower, {80, 24}},
        {"too small", Phone(), Text(), {33, 19}},
        {"too small, the phone changed", changed, Text(), {33, 19}},
        {"big enough again", changed, Text(), {40, 21}},
        {"without Unicode", Phone(), Text(false), {40, 21}},
        {"wider", Phone(), Text(false), {100, 30}},
    };
    host::TerminalLayout layout;
    for (const Step& step : steps) {
        const CellPicture kept = layout.LayOut(step.phone, step.text, step.size);
        const CellPicture fresh = host::TerminalLayout().LayOut(step.phone, step.text, step.size);
        EXPECT_EQ(kept, fresh) << step.what << ": kept\n" << kept.Text() << "fresh\n" << fresh.Text();
    }
}

// Printable ASCII is written as a run, not character by character: over
// wide characters and marks, at the edges and within a width, it must draw
// what one Put a character draws.
TEST(CanvasTest, ARunOfAsciiDrawsWhatOnePutACharacterDraws)
{
    struct Case {
        int row, column;
        std::u32string text;
        int width;
    };
    const Case cases[] = {
        {0, 0, U"abc", -1},       {0, 1, U"abc", -1},      {0, 2, U"abcdefghijkl", -1}, {0, 3, U"ab", 1},
        {0, -2, U"abcdef", -1},   {0, 8, U"abcdef", 3},    {0, 9, U"xy", -1},          {0, 4, U"a\u0301bc", -1},
        {0, 5, U"ab\u65E5cd", 4}, {1, 0, U"abc", -1},      {-1, 0, U"abc", -1},        {0, 0, U"", 2},
    };
    for (const Case& c : cases) {
        auto prepared = [] {
            Canvas canvas(10, 1, true);
            canvas.Write(0, 0, U"\u65E5e\u0301\u672C\u65E5\u0301xy", CellStyle::Dim);
            return canvas;
        };
        Canvas run = prepared(), byCharacter = prepared();
        const int used = run.Write(c.row, c.column, c.text, CellStyle::Inverse, c.width);
        int expectedUsed = 0;
        const int limit = c.width < 0 ? 1000 : c.width;
        char32_t before = 0;  // the last character drawn, for a mark after it
        for (char32_t ch : c.text) {
            if (ch == U'\u0301') {
                // The character before it again, with the mark on it.
                const char32_t marked[] = {before, ch};
                byCharacter.Write(c.row, c.column + expectedUsed - 1, std::u32string_view(marked, 2),
                                  CellStyle::Inverse);
                continue;
            }
            const int cells = host::CellsOf(std::u32string_view(&ch, 1));
            if (expectedUsed + cells > limit || (c.width < 0 && c.column + expectedUsed >= 10))
                break;
            expectedUsed += byCharacter.Put(c.row, c.column + expectedUsed, ch, CellStyle::Inverse);
            before = ch;
        }
        EXPECT_EQ(used, expectedUsed) << "at " << c.row << "," << c.column << " width " << c.width;
        EXPECT_EQ(run.Picture(), byCharacter.Picture())
            << "at " << c.row << "," << c.column << " width " << c.width << ": as a run\n"
            << run.Picture().Text() << "one by one\n" << byCharacter.Picture().Text();
    }
}

TEST(CanvasTest, TextWrapsByCells)
{
    EXPECT_EQ(host::WrapText(U"make the terminal at least 34x20", 10),
              (std::vector<std::u32string>{U"make the", U"terminal", U"at least", U"34x20"}));
    EXPECT_EQ(host::WrapText(U"\u65E5\u65E5\u65E5 ab", 4),
              (std::vector<std::u32string>{U"\u65E5\u65E5", U"\u65E5", U"ab"}));
}

}  // namespace

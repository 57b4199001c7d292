// The edit control's model: wrapping, the selection, undo, the text limit,
// keys, scrolling and what it tells the screen.
#include "device.h"
#include "host/controls/edit_model.h"

#include "support/shown_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using host::EditCaretCell;
using host::EditLine;
using host::EditModel;
using host::EditScrollBar;

constexpr DWORD kReportStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE;
constexpr int kWidth = 32;  // 31 text cells beside the scroll bar
constexpr int kRows = 14;


using ::Shown;

std::string Shown(const std::vector<EditLine>& lines)
{
    std::ostringstream out;
    for (const EditLine& line : lines)
        out << "[" << line.start << "+" << line.length << (line.wrapped ? " wrap" : "") << " break "
            << line.breakLength << "] ";
    return out.str();
}

EditModel ReportView(std::u16string_view text = u"")
{
    EditModel model(kReportStyle, kWidth, kRows);
    model.SetText(text);
    return model;
}

std::u16string Repeat(char16_t c, size_t count) { return std::u16string(count, c); }

// --- Lines

struct WrapCase {
    std::u16string text;
    size_t width;
    std::vector<EditLine> lines;
};

TEST(EditModelTest, WrapsAfterTheLastSpaceThatFits)
{
    const std::u16string seventy = u"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff gggggggggg";
    ASSERT_EQ(seventy.size(), 70u);
    const std::u16string letters = u"\U00010400\U00010400\U00010400\U00010400\U00010400";  // one cell each
    const std::u16string smiles = u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600";     // two cells each
    const std::u16string accented = u"e\u0301e\u0301e\u0301e\u0301e\u0301";                    // e and a combining acute
    const WrapCase cases[] = {
        // 70 units in 31 cells: three lines, each break after a space.
        {seventy, 31, {{0, 30, 0, true}, {30, 30, 0, true}, {60, 10, 0, false}}},
        // A word wider than the view breaks at the width.
        {Repeat(u'x', 40), 31, {{0, 31, 0, true}, {31, 9, 0, false}}},
        {u"ab " + Repeat(u'x', 40), 31, {{0, 3, 0, true}, {3, 31, 0, true}, {34, 9, 0, false}}},
        // Spaces at the end of a wrapped line stay on it, however many.
        {u"abcd     ef", 4, {{0, 9, 0, true}, {9, 2, 0, false}}},
        {u"abcd     ", 4, {{0, 9, 0, false}}},
        // A line that exactly fits does not wrap.
        {Repeat(u'y', 31), 31, {{0, 31, 0, false}}},
        // Wrapping starts again after each hard break.
        {u"abc def\r\nghi jkl", 5, {{0, 4, 0, true}, {4, 3, 2, false}, {9, 4, 0, true}, {13, 3, 0, false}}},
        // A surrogate pair is the one character it stands for, never split.
        {letters, 4, {{0, 8, 0, true}, {8, 2, 0, false}}},
        {smiles, 5, {{0, 4, 0, true}, {4, 4, 0, true}, {8, 2, 0, false}}},
        // Wide characters take two cells: one that would overflow goes to the
        // next line, as a word does, whole.
        {Repeat(u'\u65E5', 21), 31, {{0, 15, 0, true}, {15, 6, 0, false}}},
        {u"ab \u65E5\u672C\u65E5", 6, {{0, 3, 0, true}, {3, 3, 0, false}}},
        // A combining mark takes no cell and stays with its letter.
        {accented, 4, {{0, 8, 0, true}, {8, 2, 0, false}}},
        {accented, 5, {{0, 10, 0, false}}},
        // A lone LF is an ordinary character, one cell wide.
        {u"ab\ncd", 3, {{0, 3, 0, true}, {3, 2, 0, false}}},
        // No width, no wrapping.
        {seventy, 0, {{0, 70, 0, false}}},
    };
    // Laid out again into one vector, which holds the previous case's lines.
    std::vector<host::EditLine> reused;
    for (const WrapCase& c : cases) {
        auto lines = host::LayOutLines(c.text, host::EditLayoutRule{c.width, true});
        EXPECT_EQ(lines, c.lines) << Shown(c.text) << " in " << c.width << " cells gave " << Shown(lines)
                                  << "\n expected " << Shown(c.lines);
        host::LayOutLines(c.text, host::EditLayoutRule{c.width, true}, reused);
        EXPECT_EQ(reused, c.lines) << Shown(c.text) << " in " << c.width << " cells, laid out into a used vector, gave "
                                   << Shown(reused) << "\n expected " << Shown(c.lines);
    }
}

TEST(EditModelTest, WrappingChangesOnlyTheDisplay)
{
    const std::u16string seventy = u"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff gggggggggg";
    EditModel model = ReportView(seventy);
    EXPECT_EQ(model.TextWidth(), 31);
    EXPECT_EQ(model.LineCount(), 3u);
    EXPECT_EQ(model.Text(), seventy);
    EXPECT_EQ(model.WindowText(), seventy);

    // Soft breaks show as CR CR LF in the text handed out, not on the screen.
    model.SetFormatLines(true);
    EXPECT_EQ(Shown(model.WindowText()),
              Shown(u"aaaaaaaaa bbbbbbbbb ccccccccc \r\r\nddddddddd eeeeeeeee fffffffff \r\r\ngggggggggg"));
    EXPECT_EQ(model.WindowTextLength(), 76u);
    EXPECT_EQ(model.LineCount(), 3u);
    EXPECT_EQ(model.Text(), seventy);
    model.SetFormatLines(false);
    EXPECT_EQ(model.WindowText(), seventy);

    // Without the scroll bar the full width holds text; narrower, more lines.
    EXPECT_EQ(EditModel(ES_MULTILINE, kWidth, kRows).TextWidth(), 32);
    model.Resize(21, kRows);
    EXPECT_EQ(model.TextWidth(), 20);
    EXPECT_EQ(model.LineCount(), 4u) << Shown(model.Lines());
    // A sideways-scrolling or single-line control keeps its lines whole.
    EditModel sideways(ES_MULTILINE | ES_AUTOHSCROLL, kWidth, kRows);
    sideways.SetText(seventy + u"\r\nx");
    EXPECT_EQ(sideways.LineCount(), 2u);
    EditModel single(0, kWidth, 1);
    single.SetText(seventy + u"\r\nx");
    EXPECT_EQ(single.LineCount(), 1u);
}

// An edit lays out again only the lines from the change on: every small
// edit at every place of texts with wraps and each kind of break must leave
// the lines the whole text laid out afresh has.
TEST(EditModelTest, AnEditLeavesTheLinesAFreshLayoutGives)
{
    const std::u16string texts[] = {
        u"aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee",
        u"one\r\ntwo\r\r\nthree\r\n\r\nfour",
        u"x\ry\r\r\r\nz\n\r\r\nw",
        u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b\r\nccccccccc ddddddddd eeeeeeeee ffff",
        // A word that fills a line exactly: the wrap before it hangs on the
        // first character after it.
        u"aaaa bbbb ccccccccccccccccccccccccccccccc d eeeeeeee",
        u"\U0001F600\U0001F600 e\u0301e\u0301 \U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
        u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
    };
    const std::u16string insertions[] = {u"\r", u"\n", u"\r\n", u" ", u"x", u"ggggggggggggggg hh", u"\r\r\n"};
    const host::EditLayoutRule rule{kWidth - 1, true};
    for (const std::u16string& text : texts) {
        for (size_t at = 0; at <= text.size(); at++) {
            struct Edit {
                size_t removed;
                std::u16string_view inserted;
            };
            std::vector<Edit> edits;
            for (const std::u16string& inserted : insertions)
                edits.push_back({0, inserted});
            for (size_t removed = 1; removed <= 3 && at + removed <= text.size(); removed++) {
                edits.push_back({removed, u""});
                edits.push_back({removed, u" "});
            }
            for (const Edit& edit : edits) {
                EditModel model = ReportView(text);
                model.SetSelection(static_cast<std::intptr_t>(at), static_cast<std::intptr_t>(at + edit.removed));
                model.ReplaceSelection(edit.inserted, false);
                const std::vector<EditLine> fresh = host::LayOutLines(model.Text(), rule);
                ASSERT_EQ(model.Lines(), fresh)
                    << Shown(text) << " with " << edit.removed << " removed at " << at << " and "
                    << Shown(std::u16string(edit.inserted)) << " put there gave " << Shown(model.Lines())
                    << "\n a fresh layout of " << Shown(model.Text()) << " gives " << Shown(fresh);
            }
        }
    }
}

// The same over many random edits of random texts in narrow views, where
// lines are a unit or two long and a wrap can hang on a character two lines
// on: typing, deleting and pasting anywhere, breaks, spaces, wide characters,
// combining marks and surrogate pairs, each edit checked against a fresh
// layout. The seed is fixed, so a failure is the same every run.
TEST(EditModelTest, RandomEditsInNarrowViewsLeaveTheLinesAFreshLayoutGives)
{
    const std::u16string pieces[] = {u"a", u"b", u" ", u"  ", u"\r", u"\n", u"\r\n", u"\r\r\n",
                                     u"\u4e2d", u"\u0301", u"\U0001F600", u"abcdefg", u"\xd83d"};
    uint32_t state = 24;
    auto next = [&state](uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int width : {1, 2, 3, 4, 7}) {
        for (int round = 0; round < 60; round++) {
            EditModel model(WS_CHILD | ES_MULTILINE, width, 4);
            model.SetLimit(0x7FFFFFFE);
            std::u16string text;
            for (uint32_t n = next(30); n > 0; n--)
                text += pieces[next(std::size(pieces))];
            model.SetText(text);
            for (int step = 0; step < 40; step++) {
                const size_t size = model.Text().size();
                const size_t at = next(static_cast<uint32_t>(size + 1));
                const size_t removed = next(3) == 0 ? std::min<size_t>(next(4), size - at) : 0;
                std::u16string inserted;
                for (uint32_t n = next(3); n > 0; n--)
                    inserted += pieces[next(std::size(pieces))];
                const std::u16string before = model.Text();
                model.SetSelection(static_cast<std::intptr_t>(at), static_cast<std::intptr_t>(at + removed));
                model.ReplaceSelection(inserted, false);
                const std::vector<EditLine> fresh =
                    host::LayOutLines(model.Text(), host::EditLayoutRule{static_cast<size_t>(width), true});
                ASSERT_EQ(model.Lines(), fresh)
                    << "width " << width << ": " << Shown(before) << " with " << removed << " removed at " << at
                    << " and " << Shown(inserted) << " put there gave " << Shown(model.Lines())
                    << "\n a fresh layout of " << Shown(model.Text()) << " gives " << Shown(fresh);
            }
        }
    }
}

// A new text is laid out again only where it differs from the one laid out
// last: a unit changed, put in or taken out at each place of a text long
// enough to be compared in blocks must still give the lines a fresh layout
// gives. The text is moved along a unit at a time, so that a line starts at
// each place of a block.
TEST(EditModelTest, ANewTextLaysOutAsAFreshLayoutWhereverItDiffers)
{
    for (int width : {kWidth, 6})
    for (size_t lead = 0; lead <= 16; lead++) {
        const std::u16string text = std::u16string(lead, u'z') +
                                    u" aaaa bbbb\r\ncccc dddd eeee ffff gggg hhhh\r\niiii jjjj kkkk llll mm";
        for (size_t at = 0; at <= text.size(); at++) {
            std::u16string changed = text, inserted = text, removed = text;
            if (at < text.size()) {
                changed[at] = changed[at] == u' ' ? u'x' : u' ';
                removed.erase(at, 1);
            }
            inserted.insert(at, 1, u' ');  // one unit: GCC 12 at -O3 warns (-Wrestrict) on a string literal here
            for (const std::u16string& next : {changed, inserted, removed}) {
                EditModel model(kReportStyle, width, kRows);
                model.SetText(text);
                (void)model.Lines();
                model.SetText(next);
                ASSERT_EQ(model.Lines(), host::LayOutLines(next, host::EditLayoutRule{static_cast<size_t>(width - 1), true}))
                    << "width " << width << ": " << Shown(text) << " then " << Shown(next);
            }
        }
    }
}

// Everything the control answers, and what the screen would draw.
std::string Answers(const EditModel& model)
{
    std::ostringstream out;
    out << "text " << Shown(model.Text()) << " window text " << Shown(model.WindowText()) << " length "
        << model.WindowTextLength() << "\n lines " << Shown(model.Lines()) << " count " << model.LineCount()
        << " first " << model.FirstVisibleLine() << "\n selection " << model.Anchor() << "-" << model.Caret()
        << " undo " << model.CanUndo() << " modified " << model.Modified() << " changes " << model.ChangeCount()
        << "\n index/length/line of:";
    const auto lines = static_cast<std::intptr_t>(model.LineCount());
    for (std::intptr_t i = -1; i <= lines; ++i)
        out << " " << model.LineIndex(i);
    const auto size = static_cast<std::intptr_t>(model.Text().size());
    for (std::intptr_t p = -1; p <= size + 1; ++p)
        out << " " << model.LineLength(p) << "/" << model.LineFromChar(p);
    out << "\n rows:";
    for (const host::EditRow& row : model.VisibleRows())
        out << " " << row.start << Shown(row.text);
    const auto caret = model.CaretCell();
    const EditScrollBar bar = model.ScrollBar();
    out << "\n caret " << (caret ? std::to_string(caret->column) + "," + std::to_string(caret->row) : "none")
        << " bar " << bar.present << bar.needed << " " << bar.position << "+" << bar.size;
    return out.str();
}

// The lines are laid out only when something asks for them, and then only
// what differs from the text laid out last. Two controls take the same random
// calls: one is asked for its lines after every call, so it lays out at once;
// the other is asked only now and then. Whenever it is asked, every answer and
// every row it draws must be the other's, and after every call it must have
// counted the same changes to draw (the window is repainted by that count).
// The calls are those a program and a person make: clearing the view and
// writing it again piece by piece at its end (mostly as it was), edits
// anywhere, keys, resizing, undo, showing soft breaks.
TEST(EditModelTest, LayingOutWhenAskedAnswersAsLayingOutAtOnce)
{
    const std::u16string pieces[] = {u" battery", u" level : 40%\r\n ", u"time: 1h", u":5m\r\n ", u":6m\r\n ",
                                     u"a b ", u"  ", u"\r", u"\n", u"\r\n", u"\r\r\n", u"\u4e2d", u"\u0301",
                                     u"\U0001F600", u"abcdefghij", u"\xd83d"};
    const UINT keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END, VK_DELETE};
    const DWORD styles[] = {kReportStyle, WS_CHILD | ES_MULTILINE, WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                            ES_MULTILINE | ES_AUTOHSCROLL, WS_CHILD};
    uint32_t state = 2424;
    auto next = [&state](uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    auto piece = [&] { return pieces[next(std::size(pieces))]; };
    for (DWORD style : styles) {
        for (int width : {1, 3, 6, 12, 32}) {
            for (int round = 0; round < 12; round++) {
                const int rows = 1 + static_cast<int>(next(4));
                EditModel atOnce(style, width, rows), whenAsked(style, width, rows);
                std::ostringstream calls;
                std::vector<std::u16string> report;
                for (int step = 0; step < 60; step++) {
                    const uint32_t kind = next(16);
                    auto both = [&](auto call) {
                        call(atOnce);
                        (void)atOnce.Lines();
                        call(whenAsked);
                    };
                    if (kind < 5) {
                        // The report written again: mostly the same pieces.
                        if (report.empty() || next(3) == 0) {
                            report.clear();
                            for (uint32_t n = 1 + next(6); n > 0; n--)
                                report.push_back(piece());
                        } else {
                            report[next(static_cast<uint32_t>(report.size()))] = piece();
                        }
                        calls << "rewrite;";
                        both([&](EditModel& m) { m.SetText(u""); });
                        for (const std::u16string& text : report) {
                            both([&](EditModel& m) {
                                const auto end = static_cast<std::intptr_t>(m.WindowTextLength());
                                m.SetSelection(end, end);
                                m.ReplaceSelection(text, false);
                            });
                            ASSERT_EQ(whenAsked.ChangeCount(), atOnce.ChangeCount()) << calls.str();
                        }
                    } else if (kind == 5) {
                        std::u16string text;
                        for (uint32_t n = next(8); n > 0; n--)
                            text += piece();
                        calls << "set " << Shown(text) << ";";
                        both([&](EditModel& m) { m.SetText(text); });
                    } else if (kind < 8) {
                        const auto size = static_cast<uint32_t>(whenAsked.Text().size());
                        const auto start = static_cast<std::intptr_t>(next(size + 3)) - 1;
                        const auto end = next(4) == 0 ? -1 : static_cast<std::intptr_t>(next(size + 2));
                        const std::u16string text = next(2) ? piece() : u"";
                        const bool replace = next(3) != 0, undoable = next(2) == 0;
                        calls << "select " << start << "," << end << (replace ? " replace " + Shown(text) : "") << ";";
                        both([&](EditModel& m) {
                            m.SetSelection(start, end);
                            if (replace)
                                m.ReplaceSelection(text, undoable);
                        });
                    } else if (kind == 8) {
                        const char16_t typed[] = {u'x', u' ', u'\r', u'\b', u'\u4e2d'};
                        const char16_t c = typed[next(std::size(typed))];
                        calls << "type " << static_cast<unsigned>(c) << ";";
                        both([&](EditModel& m) { m.TypeChar(c); });
                    } else if (kind == 9) {
                        const UINT key = keys[next(std::size(keys))];
                        calls << "key " << key << ";";
                        both([&](EditModel& m) { m.PressKey(key); });
                    } else if (kind == 10) {
                        const int w = static_cast<int>(next(8)), h = static_cast<int>(next(4));
                        calls << "resize " << w << "x" << h << ";";
                        both([&](EditModel& m) { m.Resize(w, h); });
                    } else if (kind == 11) {
                        const bool on = next(2) == 0;
                        calls << "focus " << on << ";";
                        both([&](EditModel& m) { m.SetFocused(on); });
                    } else if (kind == 12) {
                        const bool on = next(3) == 0;
                        calls << "soft breaks " << on << ";";
                        both([&](EditModel& m) { m.SetFormatLines(on); });
                    } else if (kind == 13) {
                        calls << "undo;";
                        both([&](EditModel& m) { m.Undo(); });
                    } else if (kind == 14) {
                        calls << "scroll caret;";
                        both([&](EditModel& m) { m.ScrollCaret(); });
                    } else {
                        calls << "ask;";
                        ASSERT_EQ(Answers(whenAsked), Answers(atOnce)) << "style " << style << " width " << width
                                                                        << " rows " << rows << ": " << calls.str();
                    }
                    ASSERT_EQ(whenAsked.ChangeCount(), atOnce.ChangeCount()) << calls.str();
                    ASSERT_EQ(whenAsked.WindowTextLength(), atOnce.WindowTextLength()) << calls.str();
                }
                ASSERT_EQ(Answers(whenAsked), Answers(atOnce))
                    << "style " << style << " width " << width << " rows " << rows << ": " << calls.str();
            }
        }
    }
}

struct LineQueryCase {
    size_t anchor, caret;
    std::intptr_t position;
    size_t lineLength, lineFromChar;
};

TEST(EditModelTest, LineQueriesFollowTheSelection)
{
    // Lines: "first" 0..5, "second line" 7..18, "x" 20..21.
    EditModel model = ReportView(u"first\r\nsecond line\r\nx");
    const LineQueryCase cases[] = {
        {0, 0, 9, 11, 1},    {0, 0, 5, 5, 0},     {0, 0, 6, 5, 0},  // inside the break: the line before it
        {0, 0, 21, 1, 2},    {0, 0, 22, 0, 2},    {0, 0, -2, 0, 2},
        {9, 9, -1, 11, 1},   {3, 10, -1, 11, 0},  // -1: unselected "fir" + "ond line"; the start's line
        {10, 3, -1, 11, 0},  {8, 12, -1, 7, 1},
    };
    for (const LineQueryCase& c : cases) {
        model.SetSelection(static_cast<std::intptr_t>(c.anchor), static_cast<std::intptr_t>(c.caret));
        EXPECT_EQ(model.LineLength(c.position), c.lineLength)
            << "selection " << c.anchor << ".." << c.caret << ", position " << c.position;
        EXPECT_EQ(model.LineFromChar(c.position), c.lineFromChar)
            << "selection " << c.anchor << ".." << c.caret << ", position " << c.position;
    }
    model.SetSelection(9, 9);
    EXPECT_EQ(model.LineIndex(-1), 7);
    EXPECT_EQ(model.LineIndex(2), 20);
    EXPECT_EQ(model.LineIndex(3), -1);
    EXPECT_EQ(model.LineIndex(-2), -1);
}

// --- Selection

struct SelectionCase {
    std::intptr_t fromStart, fromEnd;  // the selection before
    std::intptr_t start, end;          // EM_SETSEL
    size_t selectionStart, selectionEnd, caret;
};

TEST(EditModelTest, SetSelectionClampsAndPlacesTheCaretAtTheEndGiven)
{
    EditModel model = ReportView(u"hello\r\nworld");  // 12 units
    const SelectionCase cases[] = {
        {3, 3, 0, -1, 0, 12, 12},     // all
        {3, 3, 2, 5, 2, 5, 5},        //
        {3, 3, 5, 2, 2, 5, 2},        // backwards: the caret at the end given
        {3, 3, 100, 100, 12, 12, 12}, // clamped to the length
        {3, 3, 4, 100, 4, 12, 12},    //
        {3, 3, 4, -1, 4, 12, 12},     // an end of -1 is the end
        {3, 3, -1, 0, 3, 3, 3},       // start -1: no selection, caret stays
        {2, 5, -1, 0, 5, 5, 5},       //   and a selection collapses at the caret
        {5, 2, -1, 9, 2, 2, 2},       //
        {3, 3, -7, 4, 4, 12, 4},      // another negative start reads as past the end
    };
    for (const SelectionCase& c : cases) {
        model.SetSelection(c.fromStart, c.fromEnd);
        model.SetSelection(c.start, c.end);
        EXPECT_EQ(model.SelectionStart(), c.selectionStart) << "from " << c.fromStart << ".." << c.fromEnd
                                                            << ", EM_SETSEL(" << c.start << ", " << c.end << ")";
        EXPECT_EQ(model.SelectionEnd(), c.selectionEnd) << "from " << c.fromStart << ".." << c.fromEnd
                                                        << ", EM_SETSEL(" << c.start << ", " << c.end << ")";
        EXPECT_EQ(model.Caret(), c.caret) << "from " << c.fromStart << ".." << c.fromEnd << ", EM_SETSEL("
                                          << c.start << ", " << c.end << ")";
    }
}

TEST(EditModelTest, ReplaceSelectionPutsTheCaretAfterTheNewText)
{
    EditModel model = ReportView(u"abcdef");
    model.SetSelection(4, 1);
    model.ReplaceSelection(u"XY", false);
    EXPECT_EQ(Shown(model.Text()), Shown(u"aXYef"));
    EXPECT_EQ(model.SelectionStart(), 3u);
    EXPECT_EQ(model.SelectionEnd(), 3u);
    model.ReplaceSelection(u"", false);
    EXPECT_EQ(Shown(model.Text()), Shown(u"aXYef"));
    EXPECT_EQ(model.Caret(), 3u);
}

// --- Undo

TEST(EditModelTest, UndoOnlyWhatWasAskedToBeUndoable)
{
    EditModel model = ReportView(u"abc");
    model.SetSelection(3, 3);
    model.ReplaceSelection(u"def", false);
    EXPECT_FALSE(model.CanUndo());
    EXPECT_FALSE(model.Undo());
    EXPECT_EQ(Shown(model.Text()), Shown(u"abcdef"));

    model.SetSelection(1, 3);
    model.ReplaceSelection(u"XYZW", true);
    EXPECT_EQ(Shown(model.Text()), Shown(u"aXYZWdef"));
    EXPECT_TRUE(model.CanUndo());
    EXPECT_TRUE(model.Undo());
    EXPECT_EQ(Shown(model.Text()), Shown(u"abcdef"));
    // What came back is selected, and the undo can itself be undone.
    EXPECT_EQ(model.SelectionStart(), 1u);
    EXPECT_EQ(model.SelectionEnd(), 3u);
    EXPECT_TRUE(model.CanUndo());
    EXPECT_TRUE(model.Undo());
    EXPECT_EQ(Shown(model.Text()), Shown(u"aXYZWdef"));

    // A change that is not undoable forgets the undo; so does new text.
    model.ReplaceSelection(u"!", false);
    EXPECT_FALSE(model.CanUndo());
    model.ReplaceSelection(u"?", true);
    model.SetText(u"fresh");
    EXPECT_FALSE(model.CanUndo());
    EXPECT_FALSE(model.Undo());
    EXPECT_EQ(model.Text(), u"fresh");
}

TEST(EditModelTest, UndoTakesBackARunOfTypingOrDeleting)
{
    EditModel model = ReportView(u"one two");
    model.SetSelection(4, 7);
    for (char16_t c : std::u16string(u"six\rten"))
        model.TypeChar(c);
    EXPECT_EQ(Shown(model.Text()), Shown(u"one six\r\nten"));
    EXPECT_TRUE(model.Undo());
    EXPECT_EQ(Shown(model.Text()), Shown(u"one two"));

    model.SetSelection(7, 7);
    for (int i = 0; i < 3; ++i)
        model.TypeChar(u'\b');
    EXPECT_EQ(Shown(model.Text()), Shown(u"one "));
    EXPECT_TRUE(model.Undo());
    EXPECT_EQ(Shown(model.Text()), Shown(u"one two"));

    model.SetSelection(0, 0);
    for (int i = 0; i < 4; ++i)
        model.PressKey(VK_DELETE);
    EXPECT_EQ(Shown(model.Text()), Shown(u"two"));
    EXPECT_TRUE(model.Undo());
    EXPECT_EQ(Shown(model.Text()), Shown(u"one two"));
}

// --- The text limit

struct LimitCase {
    std::u16string text;
    size_t limit;
    size_t selectionStart, selectionEnd;
    std::u16string inserted;
    std::u16string expected;
};

TEST(EditModelTest, InsertionsAreCutToTheLimit)
{
    const LimitCase cases[] = {
        {u"", 10, 0, 0, u"0123456789ABC", u"0123456789"},
        {u"abcde", 5, 5, 5, u"f", u"abcde"},
        {u"abcde", 5, 1, 3, u"XYZW", u"aXYde"},  // the selection's room is freed first
        {u"abcde", 5, 1, 3, u"", u"ade"},
        // Never half a line break or half a surrogate pair.
        {u"ab", 4, 2, 2, u"\r\nc", u"ab\r\n"},
        {u"ab", 3, 2, 2, u"\r\nc", u"ab"},
        {u"ab", 4, 2, 2, u"\r\r\nc", u"ab"},
        {u"ab", 4, 2, 2, u"x\r\r\n", u"abx"},
        {u"a", 3, 1, 1, u"\U0001F600\U0001F600", u"a\U0001F600"},
        {u"a", 2, 1, 1, u"\U0001F600", u"a"},
        // Text set beyond the limit stays; it just cannot grow.
        {Repeat(u'z', 8), 5, 8, 8, u"y", Repeat(u'z', 8)},
    };
    for (const LimitCase& c : cases) {
        EditModel model = ReportView(c.text);
        model.SetLimit(c.limit);
        model.SetSelection(static_cast<std::intptr_t>(c.selectionStart), static_cast<std::intptr_t>(c.selectionEnd));
        model.ReplaceSelection(c.inserted, true);
        EXPECT_EQ(Shown(model.Text()), Shown(c.expected))
            << Shown(c.text) << " limit " << c.limit << ", " << c.selectionStart << ".." << c.selectionEnd
            << " replaced by " << Shown(c.inserted);
    }
}

TEST(EditModelTest, LimitDefaultsAndBounds)
{
    EditModel model = ReportView();
    EXPECT_EQ(model.Limit(), 30000u);
    const std::pair<size_t, size_t> multiline[] = {{0, 0xFFFF}, {12, 12}, {0xFFFFFFFF, 0x7FFFFFFE}};
    for (auto [requested, limit] : multiline) {
        model.SetLimit(requested);
        EXPECT_EQ(model.Limit(), limit) << "EM_LIMITTEXT(" << requested << ")";
    }
    EditModel single(0, kWidth, 1);
    single.SetLimit(0);
    EXPECT_EQ(single.Limit(), 0x7FFEu);

    // Typing stops at the limit and changes nothing there.
    model.SetLimit(3);
    for (char16_t c : std::u16string(u"abcd"))
        model.TypeChar(c);
    EXPECT_EQ(model.Text(), u"abc");
    uint64_t before = model.ChangeCount();
    model.TypeChar(u'\r');
    EXPECT_EQ(model.Text(), u"abc");
    EXPECT_EQ(model.ChangeCount(), before);
}

// --- Keys

struct Key {
    bool character;
    unsigned code;
};
constexpr Key Char(char16_t c) { return Key{true, c}; }
constexpr Key Down(UINT vk) { return Key{false, vk}; }

struct KeyCase {
    const char* what;
    std::u16string text;
    std::intptr_t anchor, caret;
    std::vector<Key> keys;
    std::u16string expected;
    size_t selectionStart, selectionEnd;
};

void Press(EditModel& model, const std::vector<Key>& keys)
{
    for (Key key : keys) {
        if (key.character)
            model.TypeChar(static_cast<char16_t>(key.code));
        else
            model.PressKey(key.code);
    }
}

TEST(EditModelTest, KeysEditAndMove)
{
    const std::u16string smile = u"\U0001F600";
    const KeyCase cases[] = {
        {"typing", u"", 0, 0, {Char(u'h'), Char(u'i')}, u"hi", 2, 2},
        {"typing replaces the selection", u"abcd", 1, 3, {Char(u'X')}, u"aXd", 2, 2},
        {"Enter is CR LF", u"ab", 1, 1, {Char(u'\r')}, u"a\r\nb", 3, 3},
        {"Backspace", u"abc", 2, 2, {Char(u'\b')}, u"ac", 1, 1},
        {"Backspace over CR LF", u"a\r\nb", 3, 3, {Char(u'\b')}, u"ab", 1, 1},
        {"Backspace over CR CR LF", u"a\r\r\nb", 4, 4, {Char(u'\b')}, u"ab", 1, 1},
        {"Backspace over a pair", u"a" + smile, 3, 3, {Char(u'\b')}, u"a", 1, 1},
        {"Backspace a selection", u"abcd", 3, 1, {Char(u'\b')}, u"ad", 1, 1},
        {"Delete", u"abc", 1, 1, {Down(VK_DELETE)}, u"ac", 1, 1},
        {"Delete a CR LF", u"a\r\nb", 1, 1, {Down(VK_DELETE)}, u"ab", 1, 1},
        {"Delete a pair", smile + u"b", 0, 0, {Down(VK_DELETE)}, u"b", 0, 0},
        {"Delete a selection", u"abcd", 1, 3, {Down(VK_DELETE)}, u"ad", 1, 1},
        {"Left over a break", u"a\r\nb", 3, 3, {Down(VK_LEFT)}, u"a\r\nb", 1, 1},
        {"Right over a break", u"a\r\nb", 1, 1, {Down(VK_RIGHT)}, u"a\r\nb", 3, 3},
        {"Right over CR CR LF", u"a\r\r\nb", 1, 1, {Down(VK_RIGHT)}, u"a\r\r\nb", 4, 4},
        {"Left out of a break", u"a\r\nb", 2, 2, {Down(VK_LEFT)}, u"a\r\nb", 1, 1},
        {"Right out of a break", u"a\r\nb", 2, 2, {Down(VK_RIGHT)}, u"a\r\nb", 3, 3},
        {"Right over a lone LF", u"a\nb", 1, 1, {Down(VK_RIGHT)}, u"a\nb", 2, 2},
        {"Right over a pair", smile + u"b", 0, 0, {Down(VK_RIGHT)}, smile + u"b", 2, 2},
        {"Left collapses to the start", u"abcd", 3, 1, {Down(VK_LEFT)}, u"abcd", 1, 1},
        {"Right collapses to the end", u"abcd", 3, 1, {Down(VK_RIGHT)}, u"abcd", 3, 3},
        {"Home", u"abc\r\ndef", 6, 6, {Down(VK_HOME)}, u"abc\r\ndef", 5, 5},
        {"End stops before the break", u"abc\r\ndef", 1, 1, {Down(VK_END)}, u"abc\r\ndef", 3, 3},
        {"Down keeps the column", u"abcdef\r\nxyzuvw", 4, 4, {Down(VK_DOWN)}, u"abcdef\r\nxyzuvw", 12, 12},
        {"Down to a shorter line", u"abcdef\r\nxy\r\nlmnopq", 4, 4, {Down(VK_DOWN)}, u"abcdef\r\nxy\r\nlmnopq", 10, 10},
        {"Up keeps the column", u"abcdef\r\nxyzuvw", 11, 11, {Down(VK_UP)}, u"abcdef\r\nxyzuvw", 3, 3},
        {"Up on the first line", u"abc\r\ndef", 2, 2, {Down(VK_UP)}, u"abc\r\ndef", 2, 2},
        {"Down on the last line", u"abc\r\ndef", 6, 6, {Down(VK_DOWN)}, u"abc\r\ndef", 6, 6},
        {"control characters are ignored", u"ab", 1, 1, {Char(u'\t'), Char(u'\n'), Char(0x1B)}, u"ab", 1, 1},
        {"Backspace at the start", u"ab", 0, 0, {Char(u'\b')}, u"ab", 0, 0},
        {"Delete at the end", u"ab", 2, 2, {Down(VK_DELETE)}, u"ab", 2, 2},
        {"type, move, type", u"", 0, 0, {Char(u'a'), Char(u'c'), Down(VK_LEFT), Char(u'b')}, u"abc", 2, 2},
    };
    for (const KeyCase& c : cases) {
        EditModel model = ReportView(c.text);
        model.SetSelection(c.anchor, c.caret);
        Press(model, c.keys);
        EXPECT_EQ(Shown(model.Text()), Shown(c.expected)) << c.what;
        EXPECT_EQ(model.SelectionStart(), c.selectionStart) << c.what;
        EXPECT_EQ(model.SelectionEnd(), c.selectionEnd) << c.what;
    }
}

TEST(EditModelTest, AKeyThatChangesNothingChangesNothing)
{
    const std::vector<Key> idle[] = {
        {Down(VK_LEFT)}, {Down(VK_UP)}, {Down(VK_HOME)}, {Down(VK_PRIOR)}, {Char(u'\b')},
        {Char(u'\t')},   {Down(VK_F1)}, {Down(VK_RETURN)},
    };
    for (const auto& keys : idle) {
        EditModel model = ReportView(u"abc\r\ndef");
        model.SetFocused(true);
        model.SetSelection(0, 0);
        uint64_t before = model.ChangeCount();
        Press(model, keys);
        EXPECT_EQ(model.ChangeCount(), before) << (keys[0].character ? "char " : "key ") << keys[0].code;
        EXPECT_EQ(model.Text(), u"abc\r\ndef");
    }
}

TEST(EditModelTest, ReadOnlyMovesButDoesNotEdit)
{
    EditModel model(kReportStyle | ES_READONLY, kWidth, kRows);
    model.SetText(u"abc");
    model.SetSelection(3, 3);
    Press(model, {Char(u'x'), Char(u'\b'), Char(u'\r'), Down(VK_LEFT), Down(VK_DELETE)});
    EXPECT_EQ(model.Text(), u"abc");
    EXPECT_EQ(model.Caret(), 2u);
    // The program may still write to it.
    model.ReplaceSelection(u"!", false);
    EXPECT_EQ(model.Text(), u"ab!c");
}

TEST(EditModelTest, WrappedLinesNavigateByRow)
{
    // Rows: "aaaa " 0..5 (wrapped), "bbbb " 5..10 (wrapped), "cc" 10..12 in 5 cells.
    EditModel model(kReportStyle, 6, 4);
    model.SetText(u"aaaa bbbb cc");
    model.SetFocused(true);
    ASSERT_EQ(model.LineCount(), 3u) << Shown(model.Lines());

    model.SetSelection(2, 2);
    model.PressKey(VK_END);
    // The end of a wrapped row is the start of the next in the text, but the
    // caret stays drawn on its own row, in the row's last cell.
    EXPECT_EQ(model.Caret(), 5u);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{4, 0}));
    EXPECT_EQ(model.LineIndex(-1), 0);
    model.PressKey(VK_HOME);
    EXPECT_EQ(model.Caret(), 0u);

    model.SetSelection(3, 3);
    model.PressKey(VK_DOWN);
    EXPECT_EQ(model.Caret(), 8u);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{3, 1}));
    model.PressKey(VK_DOWN);
    EXPECT_EQ(model.Caret(), 12u);  // "cc" is shorter: its end
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{2, 2}));
    model.PressKey(VK_UP);
    EXPECT_EQ(model.Caret(), 7u);
    model.SetSelection(5, 5);  // set by position: the start of the second row
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{0, 1}));
}

TEST(EditModelTest, TheCaretStandsInTheCellAfterWhatItFollows)
{
    // Typed as a person would: abcdef, Backspace twice, two wide characters,
    // Backspace once. The text is the same as ever; only the cells differ.
    EditModel model(kReportStyle, 8, 4);
    model.SetFocused(true);
    for (char16_t c : std::u16string(u"abcdef\b\b\u65E5\u672C\b"))
        model.TypeChar(c);
    EXPECT_EQ(Shown(model.Text()), Shown(u"abcd\u65E5"));
    EXPECT_EQ(model.Caret(), 5u);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{6, 0}));

    // One more wide character needs 8 of the 7 cells: it goes down whole.
    model.TypeChar(u'\u672C');
    EXPECT_EQ(model.LineCount(), 2u) << Shown(model.Lines());
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{2, 1}));
    // Up lands on the character under the caret's cell; Down comes back.
    model.PressKey(VK_UP);
    EXPECT_EQ(model.Caret(), 2u);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{2, 0}));
    model.PressKey(VK_END);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{6, 0}));
    model.PressKey(VK_DOWN);
    EXPECT_EQ(model.Caret(), 6u);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{2, 1}));
}

// --- Scrolling and the screen

TEST(EditModelTest, AppendingKeepsTheCaretLineInView)
{
    EditModel model = ReportView();
    model.SetFocused(true);
    for (int i = 0; i < 30; ++i) {
        model.SetSelection(static_cast<std::intptr_t>(model.WindowTextLength()),
                           static_cast<std::intptr_t>(model.WindowTextLength()));
        model.ReplaceSelection(u"Battery at 50 percent, about four hours left\r\n", false);
        size_t caretLine = model.LineFromChar(-1);
        size_t first = model.FirstVisibleLine();
        ASSERT_TRUE(caretLine >= first && caretLine < first + kRows)
            << "after " << i + 1 << " lines: caret line " << caretLine << ", first visible " << first;
    }
    // Each long line wraps in two rows; the view ends at the empty last line.
    EXPECT_EQ(model.LineCount(), 61u);
    EXPECT_EQ(model.FirstVisibleLine(), 61u - kRows);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{0, kRows - 1}));
    EXPECT_EQ(model.ScrollBar(), (EditScrollBar{true, true, kRows - 3, 3}));

    model.PressKey(VK_PRIOR);
    EXPECT_EQ(model.FirstVisibleLine(), 61u - 2 * kRows);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{0, kRows - 1}));
    model.SetText(u"short");
    EXPECT_EQ(model.FirstVisibleLine(), 0u);
    EXPECT_EQ(model.ScrollBar(), (EditScrollBar{true, false, 0, kRows}));
}

TEST(EditModelTest, WithoutAutoScrollOnlyThePersonMovesTheView)
{
    EditModel model(WS_VSCROLL | ES_MULTILINE, kWidth, 3);
    std::u16string text;
    for (int i = 0; i < 10; ++i)
        text += u"line\r\n";
    model.SetText(text);
    model.SetSelection(-2, -2);
    model.ReplaceSelection(u"end", false);
    EXPECT_EQ(model.FirstVisibleLine(), 0u);
    model.ScrollCaret();
    EXPECT_EQ(model.FirstVisibleLine(), 8u);
    model.SetSelection(0, 0);
    EXPECT_EQ(model.FirstVisibleLine(), 8u);
    model.PressKey(VK_RIGHT);
    EXPECT_EQ(model.FirstVisibleLine(), 0u);
}

TEST(EditModelTest, TellsTheScreenWhatToDraw)
{
    EditModel model = ReportView(u"one\r\ntwo\nthree");
    auto rows = model.VisibleRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].start, 0u);
    EXPECT_EQ(Shown(rows[0].text), Shown(u"one"));
    EXPECT_EQ(rows[1].start, 5u);
    EXPECT_EQ(Shown(rows[1].text), Shown(u"two\nthree"));

    // The caret shows only with the focus; a query changes nothing.
    EXPECT_EQ(model.CaretCell(), std::nullopt);
    uint64_t count = model.ChangeCount();
    model.SetFocused(true);
    EXPECT_GT(model.ChangeCount(), count);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{0, 0}));
    count = model.ChangeCount();
    (void)model.VisibleRows();
    (void)model.LineLength(-1);
    model.SetFocused(true);
    model.Resize(kWidth, kRows);
    EXPECT_EQ(model.ChangeCount(), count);
    model.PressKey(VK_END);
    EXPECT_GT(model.ChangeCount(), count);
    EXPECT_EQ(model.CaretCell(), (EditCaretCell{3, 0}));
}

TEST(EditModelTest, SurvivesDegenerateViews)
{
    EditModel model(kReportStyle, 0, 0);
    model.SetText(u"abc def\r\nghi");
    model.SetFocused(true);
    Press(model, {Down(VK_NEXT), Down(VK_DOWN), Char(u'x'), Down(VK_PRIOR), Down(VK_END)});
    EXPECT_EQ(Shown(model.Text()), Shown(u"abc def\r\nxghi"));
    EXPECT_TRUE(model.VisibleRows().empty());
    EXPECT_EQ(model.CaretCell(), std::nullopt);
    EXPECT_EQ(model.ScrollBar(), (EditScrollBar{true, false, 0, 0}));
    model.Resize(-5, -5);
    EXPECT_EQ(model.Width(), 0);
    model.Resize(4, 1);
    EXPECT_EQ(model.LineCount(), 4u) << Shown(model.Lines());
    EXPECT_EQ(model.FirstVisibleLine(), 0u);
}

}  // namespace

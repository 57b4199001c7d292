// The estimator and the report writer, driven through the host device: a
// power reading set on the device and a real report view (an edit control).
#include "device.h"
#include "estimator.h"
#include "host/base/phone.h"
#include "host/power/power_source.h"
#include "host/run/device_start.h"
#include "report.h"

#include "support/case_name.h"
#include "support/shown_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {


// The parent window adds no behaviour of its own. Every message, including what the edit control
// sends its parent, gets the default handling, so what the tests find in the view comes from the
// report code and the control.
LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The estimator and the report writer work through globals: the view handle and three counters.
// The fixture gives each test a fresh view and zeroed counters, so no case depends on which ran
// before it.
class ReportViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::ResetDevice();
        auto reading = std::make_unique<host::FixedPowerReading>();
        // The raw pointer is taken before the move, since the unique pointer gives up the object
        // there. Tests use it to change the reading between refreshes; it must not be used after
        // TearDown has replaced the source.
        power_ = reading.get();
        host::SetPowerSource(std::move(reading));

        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ParentProc;
        windowClass.lpszClassName = u"ReportParent";
        // The result is not checked here. If the class cannot be used, the window's creation fails
        // and the assertion after it stops the test.
        RegisterClassW(&windowClass);
        parent_ = CreateWindowExW(0, u"ReportParent", u"Report", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, NULL,
                                  NULL, NULL, NULL);
        ASSERT_NE(parent_, nullptr);
        // The style matches that of the program's own report view, so wrapping and scrolling
        // behave alike. The narrow width makes long lines wrap, yet the expected texts hold stored
        // line breaks alone: wrapping must not add any to the text read back.
        g_reportView = CreateWindowExW(0, TEXT("edit"), NULL,
                                       WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE, 0, 0,
                                       ViewWidth(), 14, parent_, (HMENU)(UINT_PTR)101, NULL, NULL);
        ASSERT_NE(g_reportView, nullptr);
        // Set directly because these are process-wide and would otherwise carry over from the test
        // before. Zero is also the "nothing seen yet" state that the first-refresh cases start
        // from.
        g_minutesRunning = 0;
        g_highestLevel = 0;
        g_chargeRefreshes = 0;
    }
    void TearDown() override
    {
        // Cleared so that no later code in this process writes through a handle that belonged to
        // this test.
        g_reportView = NULL;
        host::SetPowerSource(nullptr);
        host::ResetDevice();
    }
    // SetUp calls this once the object is fully built, so a derived fixture's width takes effect.
    // A call from the base constructor would not reach the override.
    virtual int ViewWidth() const { return 32; }

    std::u16string ViewText() const
    {
        // One unit more than the length leaves room for the terminating NUL. GetWindowTextW
        // returns the count without it, and the resize trims to that; an empty view gives a
        // one-unit buffer and then an empty string.
        std::u16string text(static_cast<size_t>(GetWindowTextLengthW(g_reportView)) + 1, u'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(g_reportView, text.data(), static_cast<int>(text.size()))));
        return text;
    }

    // Borrowed, not owned: valid from SetUp until the power source is replaced.
    host::FixedPowerReading* power_ = nullptr;
    HWND parent_ = nullptr;
};

// ---------------------------------------------------------------------------
// One refresh from a given state

struct RefreshCase {
    const char* name;
    LONG minutes, chargeRefreshes, highest;  // the counters before the refresh
    // The rows show 0 giving the word "battery" and 1 giving "charging", while 2 and 255 give no
    // power word. Levels above 100 are allowed, to stand for a reading that cannot be told.
    BYTE acLineStatus, level;
    // Rows leave out the closing note, which Report adds to each of them before the comparison.
    const char16_t* report;                  // the whole view afterwards
    LONG chargeRefreshesAfter, highestAfter;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const RefreshCase& c, std::ostream* os) { *os << c.name; }

// Each row already ends in a line break, so the leading space stands alone on a line of its own
// before the note.
const char16_t kNote[] = u" \r\nthe longer i run, the better this guess gets";

std::u16string Report(const char16_t* lines) { return std::u16string(lines) + kNote; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ReportViewTest.
class RefreshTable : public ReportViewTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshTable, WritesTheReportAndKeepsTheCounters)
{
    const RefreshCase& c = GetParam();
    g_minutesRunning = c.minutes;
    g_chargeRefreshes = c.chargeRefreshes;
    g_highestLevel = c.highest;
    power_->Set(c.acLineStatus, c.level);

    RefreshEstimate();

    EXPECT_EQ(Shown(ViewText()), Shown(Report(c.report)))
        << c.name << ": minute " << c.minutes << ", " << c.chargeRefreshes << " charge refreshes, highest "
        << c.highest << ", AC " << int(c.acLineStatus) << ", level " << int(c.level);
    EXPECT_EQ(g_chargeRefreshes, c.chargeRefreshesAfter) << c.name;
    EXPECT_EQ(g_highestLevel, c.highestAfter) << c.name;
    // Minutes are counted by the main window's WM_TIMER handling before it asks for a refresh. A
    // refresh the user requests must therefore leave the running time alone.
    EXPECT_EQ(g_minutesRunning, c.minutes) << c.name << ": a refresh never adds a minute";
}

// The sums share one shape: (minutes - charge refreshes + 25 x (100 - highest)) / (100 - level),
// cut towards zero, then times (level - 1). Highest is first raised to the current level, unless
// that is above 100. For the falling level: (90 + 500) / 30 = 19; 19 x 69 = 1311 = 21h 51m.
INSTANTIATE_TEST_SUITE_P(
    Estimator, RefreshTable,
    ::testing::Values(
        // 25 minutes a percent at the very start: 25 x 39 = 975 = 16h 15m.
        RefreshCase{"first on battery", 0, 0, 0, 0, 40,
                    u" battery level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 16h:15m\r\n", 0,
                    40},
        // The refresh counts itself first: (0 - 1 + 1500) / 60 = 24; 24 x 39 = 936.
        RefreshCase{"first on external power", 0, 0, 0, 1, 40,
                    u" charging  level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 15h:36m\r\n",
                    1, 40},
        // (30 + 100) / 40 = 3 before the product: 3 x 59 = 177, not 130 x 59 / 40.
        RefreshCase{"truncation before the product", 30, 0, 96, 0, 60,
                    u" battery level : 60%\r\n start level : 96%\r\n time running: 0h:30m\r\n time left: 2h:57m\r\n", 0,
                    96},
        // The count becomes 4 before the estimate: (10 - 4 + 100) / 50 = 2; 2 x 49 = 98.
        RefreshCase{"external power after earlier charge refreshes", 10, 3, 96, 1, 50,
                    u" charging  level : 50%\r\n start level : 96%\r\n time running: 0h:10m\r\n time left: 1h:38m\r\n",
                    4, 96},
        // (80 + 25) / 100 = 1; 1 x -1 = -1 minute: 0 hours and -1 minutes.
        RefreshCase{"level 0", 80, 0, 99, 0, 0,
                    u" battery level : 0%\r\n start level : 99%\r\n time running: 1h:20m\r\n time left: 0h:-1m\r\n", 0,
                    99},
        RefreshCase{"power cannot be told", 0, 0, 0, 255, 40,
                    u" level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 16h:15m\r\n", 0, 40},
        RefreshCase{"backup power is neither", 0, 0, 0, 2, 40,
                    u" level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: 16h:15m\r\n", 0, 40},
        // 255 is reported as it comes but never taken in as the highest level:
        // (0 + 2500) / -155 = -16; -16 x 254 = -4064 = -67h -44m.
        RefreshCase{"level cannot be told", 0, 0, 0, 0, 255,
                    u" battery level : 255%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: -67h:-44m\r\n", 0,
                    0},
        // Nor any other level above full: (11 + 1250) / -155 = -8; -8 x 254 = -2032.
        RefreshCase{"level cannot be told after a real one", 11, 0, 50, 0, 255,
                    u" battery level : 255%\r\n start level : 50%\r\n time running: 0h:11m\r\n time left: -33h:-52m\r\n",
                    0, 50},
        RefreshCase{"a falling level after a rise", 90, 0, 80, 0, 70,
                    u" battery level : 70%\r\n start level : 80%\r\n time running: 1h:30m\r\n time left: 21h:51m\r\n", 0,
                    80},
        // (3315 + 1275) / 51 = 90; 90 x 48 = 4320: exactly three days is not more than three days.
        RefreshCase{"exactly three days left", 3315, 0, 49, 0, 49,
                    u" battery level : 49%\r\n start level : 49%\r\n time running: 55h:15m\r\n time left: 72h:0m\r\n",
                    0, 49},
        // (8680 + 1750) / 70 = 149; 149 x 29 = 4321: one minute past three days.
        RefreshCase{"a minute more than three days left", 8680, 0, 30, 0, 30,
                    u" battery level : 30%\r\n start level : 30%\r\n the battery is full and i think we are going to "
                    u"last 3 days\r\n time running: 144h:40m\r\n time left: 72h:1m\r\n",
                    0, 30},
        // (3200 + 1250) / 50 = 89; 89 x 49 = 4361.
        RefreshCase{"more than three days left", 3200, 0, 50, 0, 50,
                    u" battery level : 50%\r\n start level : 50%\r\n the battery is full and i think we are going to "
                    u"last 3 days\r\n time running: 53h:20m\r\n time left: 72h:41m\r\n",
                    0, 50},
        // Counters far beyond any real run wrap as the device's 32-bit
        // arithmetic does. 21913099 + 25 = 21913124 minutes a percent, times
        // 98 is 2147486152, which wraps to -2147481144.
        RefreshCase{"a product past the 32-bit range wraps", 21913099, 0, 0, 0, 99,
                    u" battery level : 99%\r\n start level : 0%\r\n time running: 365218h:19m\r\n time left: "
                    u"-35791352h:-24m\r\n",
                    0, 99},
        // 2147483647 + 2500 wraps to -2147481149; / 100 = -21474811; x -1.
        RefreshCase{"a sum past the 32-bit range wraps", 2147483647, 0, 0, 0, 0,
                    u" battery level : 0%\r\n start level : 0%\r\n the battery is full and i think we are going to "
                    u"last 3 days\r\n time running: 35791394h:7m\r\n time left: 357913h:31m\r\n",
                    0, 0},
        // 2147483623 + 25 wraps to the lowest value; over 100 - 101 = -1 it
        // stays itself; times 100 wraps to 0.
        RefreshCase{"the lowest value over -1 wraps to itself", 2147483623, 0, 99, 0, 101,
                    u" battery level : 101%\r\n start level : 99%\r\n time running: 35791393h:43m\r\n time left: "
                    u"0h:0m\r\n",
                    0, 99}),
    support::NamedCase());

// ---------------------------------------------------------------------------
// A full battery

TEST_F(ReportViewTest, AFullBatteryChangesNothingAtAll)
{
    // At level 100 the divisor 100 - level would be zero, so a full battery has no estimate.
    // External power is set as well, because a refresh on it would otherwise raise the charge
    // count.
    power_->Set(1, 100);
    RefreshEstimate();
    EXPECT_EQ(Shown(ViewText()), Shown(u"")) << "a first refresh at 100 writes no report";
    EXPECT_EQ(g_highestLevel, 0);
    EXPECT_EQ(g_chargeRefreshes, 0) << "nothing is counted, even on external power";

    // An ordinary refresh in between leaves a report, a highest level of 70 and a count of 1, so
    // the second full reading has something it could wrongly change.
    power_->Set(1, 70);
    RefreshEstimate();
    std::u16string written = ViewText();
    power_->Set(1, 100);
    // A rewritten report would now show 0h:5m, so an unchanged text proves that nothing was
    // written.
    g_minutesRunning = 5;
    RefreshEstimate();
    EXPECT_EQ(Shown(ViewText()), Shown(written)) << "the last report stays as it was";
    EXPECT_EQ(g_highestLevel, 70);
    EXPECT_EQ(g_chargeRefreshes, 1);
}

TEST_F(ReportViewTest, AFailedPowerReadReportsWhatCannotBeTold)
{
    // Whatever the stack held must not reach the report: a read that fails
    // reads as "cannot tell", as the device says when it cannot tell.
    host::Phone().failures.powerStatus = true;
    // A believable reading is set on purpose: if the failure were ignored, the report would say
    // battery and 40%. With both values unknown the power word is missing and the sum is 2500 /
    // -155 = -16; -16 x 254 = -4064 minutes.
    power_->Set(0, 40);
    RefreshEstimate();
    EXPECT_EQ(Shown(ViewText()),
              Shown(Report(u" level : 255%\r\n start level : 0%\r\n time running: 0h:0m\r\n time left: -67h:-44m\r\n")));
    EXPECT_EQ(g_highestLevel, 0) << "a level that cannot be told is not taken in";
}

TEST_F(ReportViewTest, EachRefreshReplacesTheWholeReport)
{
    power_->Set(0, 40);
    RefreshEstimate();
    // The level drops by one, so the start level must stay at 40, the highest seen, while the
    // current level follows the reading.
    power_->Set(0, 39);
    g_minutesRunning = 1;
    RefreshEstimate();
    // (1 + 1500) / 61 = 24; 24 x 38 = 912.
    EXPECT_EQ(Shown(ViewText()),
              Shown(Report(u" battery level : 39%\r\n start level : 40%\r\n time running: 0h:1m\r\n time left: 15h:12m\r\n")));
}

// ---------------------------------------------------------------------------
// The report writer

TEST_F(ReportViewTest, PiecesComeOutWithTheirInsertsAndStoredLineBreaks)
{
    struct Case {
        const char16_t* messageTemplate;
        LONG argument;
        const char16_t* piece;
    };
    // The templates use FormatMessage inserts: %1!d! takes the number and %% gives one percent
    // sign. A bare line feed must come out as CR LF. The lowest 32-bit value is written as a
    // subtraction because 2147483648 does not fit a signed 32-bit integer.
    for (Case c : {Case{u" level : %1!d!%%\n ", 80, u" level : 80%\r\n "}, Case{u":%1!d!m\n ", -21, u":-21m\r\n "},
                   Case{u" battery", 0, u" battery"}, Case{u"time left: %1!d!h", -2147483647 - 1, u"time left: -2147483648h"}}) {
        // ReportFormat adds to what the view holds, so each case needs an empty one.
        ClearReport();
        ReportFormat(c.messageTemplate, c.argument);
        EXPECT_EQ(Shown(ViewText()), Shown(c.piece)) << "template " << Shown(c.messageTemplate) << ", argument " << c.argument;
    }
}

TEST_F(ReportViewTest, AppendingGoesToTheEndWhateverTheUserDid)
{
    ReportAppend(u"piece");
    EXPECT_EQ(Shown(ViewText()), Shown(u"piece")) << "appending to an empty view gives exactly the piece";

    // Typed text and a caret moved to the start do not change where a piece goes.
    SetWindowTextW(g_reportView, u"typed by hand");
    // This selects "typed". Text inserted at the selection would replace that word, so the append
    // has to move to the end first.
    SendMessageW(g_reportView, EM_SETSEL, 0, 5);
    ReportAppend(u" and appended");
    EXPECT_EQ(Shown(ViewText()), Shown(u"typed by hand and appended"));
    DWORD start = 0, end = 0;
    // EM_GETSEL stores both ends through the pointers. Equal ends mean a bare caret, here at 13 +
    // 13 = 26 units.
    SendMessageW(g_reportView, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(start, 26u);
    EXPECT_EQ(end, 26u) << "the caret ends behind the new text";
}

TEST_F(ReportViewTest, APieceTooLongForItsBufferIsLeftOut)
{
    ReportAppend(u"before");
    std::u16string tooLong(REPORT_PIECE_CHARS, u'x');  // with its NUL, one unit too many
    // The piece is dropped whole, not cut short, and the text already in the view stays.
    ReportFormat(tooLong.c_str());
    EXPECT_EQ(Shown(ViewText()), Shown(u"before"));
    std::u16string justFits(REPORT_PIECE_CHARS - 1, u'y');
    ReportFormat(justFits.c_str());
    EXPECT_EQ(ViewText(), u"before" + justFits);
}

// EM_GETLINECOUNT and EM_LINEINDEX count wrapped lines too, so line numbers match the stored
// breaks only in a view wide enough for the longest line.
class WideReportView : public ReportViewTest {
    int ViewWidth() const override { return 80; }
};

TEST_F(WideReportView, EveryTemplateLineBreakShowsAsALineBreak)
{
    power_->Set(0, 40);
    RefreshEstimate();
    // Power word and level, start level, running time, time left, the lone
    // space, the closing note: six lines, none wrapped in 80 columns.
    EXPECT_EQ(SendMessageW(g_reportView, EM_GETLINECOUNT, 0, 0), 6);
    std::u16string text = ViewText();
    // Counting all line feeds and then the CR LF pairs exposes a bare line feed: it would raise
    // the first count but not the second.
    size_t lineFeeds = std::count(text.begin(), text.end(), u'\n');
    size_t breaks = 0;
    for (size_t at = text.find(u"\r\n"); at != std::u16string::npos; at = text.find(u"\r\n", at + 2))
        breaks++;
    EXPECT_EQ(lineFeeds, breaks) << "every line feed is part of a CR LF: " << Shown(text);
    // Lines count from zero, so 5 is the sixth and last. The message returns the offset of the
    // line's first character, with each CR LF counted as two, which fits the text read back.
    LRESULT lastLine = SendMessageW(g_reportView, EM_LINEINDEX, 5, 0);
    EXPECT_EQ(Shown(ViewText().substr(static_cast<size_t>(lastLine))), Shown(u"the longer i run, the better this guess gets"));
}

}  // namespace

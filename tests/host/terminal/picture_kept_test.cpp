// The terminal draws the phone and the terminal around it again only where
// what they show changed: the program in this process, taken through a run
// of events one at a time, and at each wait the picture kept from wait to
// wait must be the one painted afresh, with and without Unicode, and the rows
// it says it left alone as they were.
#include "device.h"
#include "host/controls/message_box.h"
#include "host/controls/soft_key_bar.h"
#include "host/base/phone.h"
#include "host/controls/phone_painter.h"
#include "host/terminal/terminal_layout.h"
#include "host/windows/message_queue.h"
#include "report.h"
#include "startup.h"
#include "support/program_in_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using host::CellPicture;
using host::PostCharacter;
using host::PostKeyDown;
using host::TerminalSize;
using host::TerminalLines;

// Runs the program's own WinMain with an event source that takes the place of the user and the
// clock. Each call of Wait first compares pictures and then does one thing: it answers an open
// message box, takes the next step, or posts WM_CLOSE once the steps are used up. A step's effect
// is therefore checked at the following wait, under that step's name. Steps reach the event source
// through a pointer to change the terminal's size, its lines or the clock. The painter, the layout
// and the last pictures live from wait to wait, one set for each character mode.
LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The program's main window (found once: a step changes its title).
HWND MainWindow()
{
    static HWND main = nullptr;
    // FindWindowW matches the title too, so once a step has changed it only the kept handle still
    // leads to the window. The search is made again only when that handle no longer names a
    // window.
    if (!main || !IsWindow(main))
        main = FindWindowW(u"pellworth", u"Pellworth 0.7");
    return main;
}

// Posts one character message for each UTF-16 unit, so a character outside the basic plane would
// go as its two surrogates.
void Type(std::u16string_view text)
{
    for (char16_t unit : text)
        PostCharacter(unit);
}

void Keys(UINT key, int times)
{
    for (int i = 0; i < times; i++)
        PostKeyDown(key);
}

// The soft-key bar's rows drawn from a bar asked for again: the old one gone,
// a new one with the program's keys.
void NewSoftKeyBar(bool hidden)
{
    HWND main = MainWindow();
    // The old bar goes first, so the bar made by the hidden call is itself destroyed by the next
    // call.
    DestroyWindow(host::SoftKeyBarOf(main));
    SHMENUBARINFO mbi{};
    mbi.cbSize = sizeof mbi;
    mbi.hwndParent = main;
    mbi.dwFlags = hidden ? SHCMBF_HIDDEN : 0;
    mbi.nToolBarId = 102;  // the program's soft-key bar
    mbi.hInstRes = g_appInstance;
    EXPECT_TRUE(SHCreateMenuBar(&mbi));
}

// One change to the run. `what` names it in failures, and `act` runs inside Wait, so what it posts
// is handled only after Wait has returned.
struct Step {
    const char* what;
    std::function<void()> act;
};

// At each wait: the pictures compared, then the next step taken; a message
// box is compared while it is up and then answered.
class KeptAgainstFresh : public host::EventSource {
public:
    KeptAgainstFresh(host::VirtualClock& clock, std::vector<Step> steps) : clock_(clock), steps_(std::move(steps)) {}

    // The order matters: the comparison comes first because it checks what the previous step did,
    // and taking the next step first would put the wrong name on a failure.
    void Wait(std::optional<uint64_t> deadline) override
    {
        Compare();
        // MessageBoxW runs its own loop inside a step's act, so this Wait is nested in an outer
        // one. It must answer the box and take no further step, or later steps would run while the
        // box is still up.
        if (host::OpenMessageBox()) {
            host::DismissMessageBox();
            return;
        }
        // Kept before the step runs, because a step that calls Tick moves the clock to this
        // deadline.
        deadline_ = deadline;
        if (next_ < steps_.size()) {
            what_ = steps_[next_].what;
            // The index moves on before act is entered, so a Wait nested in the step already sees
            // it as taken.
            steps_[next_++].act();
            return;
        }
        if (!closed_) {
            closed_ = true;
            PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
            return;
        }
        // Reached only if the program waits again after WM_CLOSE was posted with no box open. The
        // quit message ends the loop, so the test fails rather than waiting on.
        ADD_FAILURE() << "the program did not end when its window was closed";
        PostQuitMessage(99);
    }

    // A minute's tick: the clock to the program's timer.
    void Tick()
    {
        ASSERT_TRUE(deadline_.has_value()) << "no timer to wait for";
        clock_.AdvanceTo(*deadline_);
    }

    // Public, so that steps can change them; a change shows at the next comparison. The Unicode
    // flag is set anew for each mode there.
    TerminalLines text{"simulated battery, on battery: 80%", true, "", true, false};
    // Twenty rows are just enough for a 16-row screen, which needs four more rows than its own.
    TerminalSize terminal{60, 20};
    int compared = 0;

private:
    // What one character mode carries between waits. Both pictures start empty, so the first
    // comparison has no earlier rows to check against.
    struct Kept {
        bool unicode;
        host::PhonePainter painter;
        host::TerminalLayout layout;
        CellPicture last;
        CellPicture laidLast;
    };

    // Every cell outside its row's marked span is as it was in `last`
    // (its character, its style and the marks on it), which then becomes `now`.
    static void ExpectOnlyMarkedCellsChanged(const std::string& where, const std::vector<host::CellSpan>& marked,
                                             const CellPicture& now, CellPicture& last)
    {
        ASSERT_EQ(marked.size(), now.rows.size()) << where;
        // With another number of rows, as at the first wait or after a resize, rows cannot be
        // matched up, and only the number of spans is checked.
        if (last.rows.size() == now.rows.size()) {
            for (size_t r = 0; r < now.rows.size(); r++) {
                const host::PictureRow& was = last.rows[r];
                const host::PictureRow& is = now.rows[r];
                // A row of another width has no cells to match, so it must be marked whole: one
                // that grows from 60 to 100 cells needs the span 0 to 100.
                if (was.text.size() != is.text.size()) {
                    EXPECT_EQ(marked[r], (host::CellSpan{0, static_cast<int>(is.text.size())})) << where << r;
                    continue;
                }
                // Marks are listed by row with their columns, so they are gathered for one cell;
                // comparing whole lists would fail on a mark that changed inside the span.
                auto marksAt = [](const host::PictureRow& row, int column) {
                    std::vector<char32_t> marks;
                    for (const host::CellMark& mark : row.marks)
                        if (mark.column == column)
                            marks.push_back(mark.mark);
                    return marks;
                };
                for (size_t c = 0; c < is.text.size(); c++) {
                    const int column = static_cast<int>(c);
                    // The span's end is exclusive: 3 to 7 lets cells 3, 4, 5 and 6 change, while
                    // cell 7 must be as it was.
                    if (column >= marked[r].first && column < marked[r].last)
                        continue;
                    EXPECT_TRUE(was.text[c] == is.text[c] && was.styles[c] == is.styles[c] &&
                                marksAt(was, column) == marksAt(is, column))
                        << where << r << ", cell " << c << " changed unmarked";
                }
            }
        }
        last = now;
    }

    void Compare()
    {
        compared++;
        for (Kept& kept : kept_) {
            const std::string where = std::string(what_) + (kept.unicode ? "" : ", without Unicode");
            const CellPicture& phone = kept.painter.Paint({kept.unicode});
            // A new painter has nothing to reuse, so its picture is the reference for the kept
            // one.
            const CellPicture fresh = host::PhonePainter().Paint({kept.unicode});
            EXPECT_EQ(phone, fresh) << where << ": kept\n" << phone.Text() << "fresh\n" << fresh.Text();
            // A reference into the painter, read by the layout and both checks below, so Presented
            // comes after them all.
            const std::vector<host::CellSpan>& damaged = kept.painter.DamagedRows();
            ExpectOnlyMarkedCellsChanged(where + ": row ", damaged, phone, kept.last);

            TerminalLines lines = text;
            lines.unicode = kept.unicode;
            // The kept layout is told which cells were damaged; the fresh one gets no spans and
            // lays out everything.
            const CellPicture laid = kept.layout.LayOut(phone, lines, terminal, &damaged);
            const CellPicture laidFresh = host::TerminalLayout().LayOut(fresh, lines, terminal);
            EXPECT_EQ(laid, laidFresh) << where << ": kept\n" << laid.Text() << "fresh\n" << laidFresh.Text();
            // The terminal presents only the cells the device marked damaged
            // (all of them where it drew its own parts again).
            std::vector<host::CellSpan> present;
            kept.layout.RowsToPresent(damaged, kept.layout.DrewOwnParts(), present, kept.layout.DrewPowerLine());
            ExpectOnlyMarkedCellsChanged(where + ": terminal row ", present, laid, kept.laidLast);
            kept.painter.Presented();
        }
    }

    host::VirtualClock& clock_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    // The step whose result the next comparison sees. It stays the same while a message box is
    // compared and answered.
    const char* what_ = "started";
    std::optional<uint64_t> deadline_;
    bool closed_ = false;
    Kept kept_[2] = {{true, {}, {}, {}, {}}, {false, {}, {}, {}, {}}};
};

class PictureKeptTest : public support::ProgramInProcess {};

TEST_F(PictureKeptTest, APictureKeptFromWaitToWaitIsTheOnePaintedAfresh)
{
    // Null until the event source exists. The steps hold it by reference and run only inside
    // WinMain, after it is set.
    KeptAgainstFresh* run = nullptr;
    auto tick = [&] { run->Tick(); };
    HWND other = nullptr;
    const std::vector<Step> steps = {
        {"a minute's tick", tick},
        {"another tick", tick},
        {"nothing", [] {}},
        {"the charger plugged in, then a tick",
         [&] {
             power_->Set(AC_LINE_ONLINE, 55);
             run->Tick();
         }},
        {"typing at the end", [] {
             // The caret goes to the end first, so the words are added after the text already
             // there.
             PostKeyDown(VK_END);
             Type(u"typed words");
         }},
        {"a wide character and combining marks", [] { Type(u"\u65E5\u672C e\u0301\u0301 x"); }},
        {"a line long enough to wrap", [] { Type(u" and more words, enough of them to wrap onto the next row"); }},
        {"a tick after typing", tick},
        {"the caret home", [] { PostKeyDown(VK_HOME); }},
        {"the caret right", [] { Keys(VK_RIGHT, 3); }},
        {"the caret up", [] { PostKeyDown(VK_UP); }},
        {"a character deleted", [] { PostKeyDown(VK_DELETE); }},
        {"a backspace", [] { PostKeyDown(VK_BACK); }},
        {"new lines until it scrolls", [] { Keys(VK_RETURN, 20); }},
        {"a tick while scrolled", tick},
        {"a page up", [] { PostKeyDown(VK_PRIOR); }},
        {"a page down", [] { PostKeyDown(VK_NEXT); }},
        {"the top", [] { Keys(VK_UP, 40); }},
        {"a message box opened (compared while up) and closed",
         [] { MessageBoxW(MainWindow(), u"Something to say, long enough to wrap in the box", u"Note", MB_ICONINFORMATION); }},
        {"the focus on the main window", [] { SetFocus(MainWindow()); }},
        {"a tick without the focus", tick},
        {"the focus back on the view", [] { SetFocus(g_reportView); }},
        {"the view hidden", [] { ShowWindow(g_reportView, SW_HIDE); }},
        {"a tick while hidden", tick},
        {"the view shown", [] { ShowWindow(g_reportView, SW_SHOW); }},
        {"the view moved and made smaller", [] { MoveWindow(g_reportView, 2, 1, 20, 8, TRUE); }},
        {"a tick in the smaller view", tick},
        {"the view put back", [] {
             RECT work{};
             GetClientRect(MainWindow(), &work);
             MoveWindow(g_reportView, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
         }},
        {"the soft-key bar hidden", [] { ShowWindow(host::SoftKeyBarOf(MainWindow()), SW_HIDE); }},
        {"the soft-key bar shown", [] { ShowWindow(host::SoftKeyBarOf(MainWindow()), SW_SHOW); }},
        {"a new soft-key bar, hidden", [] { NewSoftKeyBar(true); }},
        {"a new soft-key bar", [] { NewSoftKeyBar(false); }},
        {"the title changed", [] { SetWindowTextW(MainWindow(), u"Pellworth \u65E5\u672C, a longer title than fits"); }},
        {"another window in front",
         [&] {
             WNDCLASSW wc{};
             wc.lpfnWndProc = OtherProc;
             wc.hInstance = instance_;
             wc.lpszClassName = u"other";
             RegisterClassW(&wc);
             // The window outlives this step: the next one puts the main window in front of it,
             // and the one after destroys it, so each change is compared by itself.
             other = CreateWindowExW(0, u"other", u"Other", WS_VISIBLE, 4, 3, 12, 5, NULL, NULL, instance_, NULL);
             SetForegroundWindow(other);
         }},
        {"the main window activated", [] { SetForegroundWindow(MainWindow()); }},
        {"the other window gone", [&] { DestroyWindow(other); }},
        {"the highlight starts",
         [&] {
             // These two change only the terminal's own lines, with nothing sent to the program,
             // so the layout must notice them without help from the phone.
             run->text.highlight = true;
             run->text.notice = "brought forward by a second start";
         }},
        {"a tick while lit", tick},
        {"the highlight ends",
         [&] {
             run->text.highlight = false;
             run->text.notice.clear();
         }},
        {"the power line changes", [&] { run->text.power = "simulated battery, on the charger: 56%"; }},
        {"the terminal larger", [&] { run->terminal = {100, 30}; }},
        {"the terminal too small", [&] { run->terminal = {30, 10}; }},
        {"a tick while too small", tick},
        {"the power line changes while too small", [&] { run->text.power = "no power source"; }},
        {"the terminal big enough again", [&] { run->terminal = {60, 20}; }},
        {"the phone's screen larger", [] { host::Phone().screen.rows += 2; }},
        {"a tick on the larger screen", tick},
        {"the phone's screen as it was", [] { host::Phone().screen.rows -= 2; }},
        {"a last tick", tick},
    };
    KeptAgainstFresh events(*clock_, steps);
    run = &events;
    host::Phone().SetEvents(&events);
    EXPECT_EQ(WinMain(instance_, NULL, nullptr, SW_SHOW), 0);
    // The event source is a local of this test, so the phone must let go of it before it is
    // destroyed.
    host::Phone().SetEvents(nullptr);
    // With n steps, n waits take them and one more compares the last step's result before closing,
    // which makes n + 1; the message box adds another.
    EXPECT_GT(events.compared, static_cast<int>(steps.size())) << "not every step was compared";
}

}  // namespace

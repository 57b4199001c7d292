// The program's conversation with the device: what it asks of the device at
// start-up, at the first report, at a tick, at each key, at a second start,
// at close and when its set-up fails, held call by call to the sequences the
// device expects, from the host device's call record.
#include "device.h"
#include "estimator.h"
#include "host/controls/message_box.h"
#include "host/controls/soft_key_bar.h"
#include "host/base/call_record.h"
#include "host/base/phone.h"
#include "host/power/power_source.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/run/device_start.h"
#include "host/windows/activation.h"
#include "host/windows/message_queue.h"
#include "host/windows/window_manager.h"
#include "report.h"
#include "startup.h"
#include "support/call_sequence.h"
#include "support/program_in_process.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sequence::Any;
using sequence::H;
using sequence::Null;
using sequence::Ptr;

// Plays each step when the program waits, then closes the main window.
class Steps : public host::EventSource {
public:
    // Takes the steps by value and keeps its own copy, but a step that captures by reference still
    // needs its targets alive until the run ends.
    explicit Steps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {}
    void Wait(std::optional<uint64_t>) override
    {
        // An open box comes first and uses up no step, so a modal box cannot hold up the run or
        // shift the steps that follow it.
        if (host::OpenMessageBox()) {
            host::DismissMessageBox();
            return;
        }
        if (next_ < steps_.size()) {
            // The index moves on before the step runs, so a wait that happens inside a step would
            // go to the next one and not repeat this one.
            steps_[next_++]();
            return;
        }
        if (!closed_) {
            // Set even when there is no main window to close, so the close is asked for once and
            // the next wait counts as a failure.
            closed_ = true;
            if (HWND main = host::Windows().MainWindow())
                PostMessageW(main, WM_CLOSE, 0, 0);
            return;
        }
        // ADD_FAILURE does not stop the run by itself. The quit message is what gets the program
        // out of its loop, and its 99 also fails the callers' check for exit code 0.
        ADD_FAILURE() << "the program did not end when its window was closed";
        PostQuitMessage(99);
    }

private:
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    bool closed_ = false;
};

class Conversation : public support::ProgramInProcess {
protected:
    // Runs the program's WinMain to its end on the calling thread and returns its exit code. The
    // phone holds only a pointer to the steps, so they must outlive the call; the pointer is taken
    // back before returning because the callers keep the steps on their stack.
    int Run(Steps& steps)
    {
        host::Phone().SetEvents(&steps);
        // Started just before WinMain, so that what a test did beforehand, such as creating the
        // window of a running copy, stays out of the record.
        host::Calls().Start();
        int exitCode = WinMain(instance_, NULL, nullptr, SW_SHOW);
        host::Phone().SetEvents(nullptr);
        return exitCode;
    }
};

using sequence::Call;

// An empty string from Compare means the sequences agree. The failure is not fatal, so the tests
// that loop over a table go on to their next case, and the context tells which case differed.
void ExpectCalls(const std::vector<host::RecordedCall>& recorded, const sequence::Sequence& expected,
                 const std::string& context = {})
{
    std::string difference = sequence::Compare(recorded, expected);
    if (!difference.empty())
        ADD_FAILURE() << context << (context.empty() ? "" : ": ") << difference;
}
using sequence::Sequence;

// Stands for a message reaching a window's procedure. In these sequences it is placed after the
// call that caused it, as WM_CREATE follows CreateWindowExW, because a call is listed from where
// it begins.
Call Message(const char* window, UINT message, sequence::Value wParam, sequence::Value lParam = 0)
{
    return Call{"message", {H(window), message, wParam, lParam}, {}};
}

// One turn of the message loop: the message taken, translated and handed on.
void Served(Sequence& calls, BOOL translated = FALSE)
{
    // TRUE is expected only for the key press that yields a character, FALSE for the other
    // messages served here.
    calls.push_back({"TranslateMessage", {Ptr}, translated});
    calls.push_back({"DispatchMessageW", {Ptr}, Any});
}
// Ends a step's sequence as well: the loop has come back for another message and is waiting again.
void NextMessage(Sequence& calls) { calls.push_back({"GetMessageW", {Ptr, Null, 0, 0}, {}}); }

// A report rebuilt from a fresh sample: each piece formatted and appended at
// the very end of the view.
void Report(Sequence& calls, std::vector<std::pair<const char16_t*, std::u16string>> pieces)
{
    // The second argument asks the system for the current state and not for a cached one.
    calls.push_back({"GetSystemPowerStatusEx", {Ptr, TRUE}, TRUE});
    // The view is emptied first, which is why the expected length below starts from 0.
    calls.push_back({"SetWindowTextW", {H("view"), u""}, TRUE});
    int64_t length = 0;
    for (const auto& [messageTemplate, shown] : pieces) {
        // The template's line breaks come out as CR LF.
        calls.push_back({"FormatMessageW", {FORMAT_MESSAGE_FROM_STRING, messageTemplate, Ptr, 260, Ptr}, Any});
        // The length is asked for anew before each piece, and setting both ends of the selection
        // to it makes the replacement an append. In the first report the pieces go in at 0, then 8
        // after " battery", then 23 after the 15 characters of the level line.
        calls.push_back({"GetWindowTextLengthW", {H("view")}, length});
        calls.push_back({"SendMessageW", {H("view"), EM_SETSEL, length, length}, Any});
        calls.push_back({"SendMessageW", {H("view"), EM_REPLACESEL, 0, shown.c_str()}, Any});
        // Counts the text as shown, not the template: a line break adds two characters, CR and LF,
        // though the template has one.
        length += static_cast<int64_t>(shown.size());
    }
}

// In these templates %1!d! takes a number and %% comes out as one percent sign, so 40 here gives "
// level : 40%" and a line break followed by a space.
const char16_t* const kLevel = u" level : %1!d!%%\n ";
const char16_t* const kStartLevel = u"start level : %1!d!%%\n ";
const char16_t* const kRunning = u"time running: %1!d!h";
// Used twice in a report, after the hours run and after the hours left. It brings its own colon
// and does not pad, so 0 minutes shows as ":0m".
const char16_t* const kMinutes = u":%1!d!m\n ";
const char16_t* const kLeft = u"time left: %1!d!h";
const char16_t* const kClosing = u"\nthe longer i run, the better this guess gets";

// Start-up to the first report's message: one copy, the class, the window
// and, during its creation, the timer, the soft keys and the view.
Sequence StartUp()
{
    // The positions matter: the failed set-up test cuts this list by index, with the class at 3,
    // the main window at 4, the soft keys at 7 and the view at 9. An entry added or moved before
    // those needs the cuts changed too. The timer's 60000 milliseconds and its id 1 are what the
    // tick case later advances by and expects in WM_TIMER.
    Sequence calls = {
        {"FindWindowW", {u"pellworth", u"Pellworth 0.7"}, Null},
        {"InitCommonControls", {}, {}},
        {"GetStockObject", {WHITE_BRUSH}, H("white brush")},
        {"RegisterClassW", {CS_HREDRAW | CS_VREDRAW, Ptr, 0, 0, H("module"), Null, Null, H("white brush"), Null, u"pellworth"}, Any},
        {"CreateWindowExW", {0, u"pellworth", u"Pellworth 0.7", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, Null, Null, H("module"), Null}, H("main")},
        Message("main", WM_CREATE, 0, Ptr),
        {"SetTimer", {H("main"), 1, 60000, Null}, 1},
        {"SHCreateMenuBar", {static_cast<int64_t>(sizeof(SHMENUBARINFO)), H("main"), 0, 102, H("module"), 0, 0, 0}, TRUE},
        {"GetClientRect", {H("main"), Ptr}, TRUE},
        {"CreateWindowExW", {0, u"edit", Null, WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_AUTOVSCROLL | ES_MULTILINE, 0, 0,
                             32, 15, H("main"), 101, H("module"), Null}, H("view")},
        {"ShowWindow", {H("view"), SW_SHOW}, TRUE},
        {"UpdateWindow", {H("view")}, TRUE},
        // Posted: the first report waits for the message loop.
        {"PostMessageW", {H("main"), WM_COMMAND, 103, 0}, TRUE},
        // Made visible, the window comes to the front: the default handling
        // gives it the focus, and then it gives the view the focus.
        Message("main", WM_ACTIVATE, WA_ACTIVE, 0),
        {"DefWindowProcW", {H("main"), WM_ACTIVATE, WA_ACTIVE, 0}, 0},
        Message("main", WM_SETFOCUS, 0, 0),
        {"DefWindowProcW", {H("main"), WM_SETFOCUS, 0, 0}, 0},
        {"SetFocus", {H("view")}, H("main")},
        Message("main", WM_KILLFOCUS, H("view"), 0),
        {"DefWindowProcW", {H("main"), WM_KILLFOCUS, H("view"), 0}, 0},
        {"ShowWindow", {H("main"), SW_SHOW}, Any},
        {"UpdateWindow", {H("main")}, TRUE},
    };
    return calls;
}

// The first report, on battery at 40%.
void FirstReport(Sequence& calls)
{
    // This takes the command 103 posted during creation, which is already queued, so the report
    // comes before the first idle wait.
    NextMessage(calls);
    Served(calls);
    calls.push_back(Message("main", WM_COMMAND, 103));
    // The start level reads 0% in this first report, while the reports after it, in the step
    // cases, show 40%.
    Report(calls, {{u" battery", u" battery"},
                   {kLevel, u" level : 40%\r\n "},
                   {kStartLevel, u"start level : 0%\r\n "},
                   {kRunning, u"time running: 0h"},
                   {kMinutes, u":0m\r\n "},
                   {kLeft, u"time left: 16h"},
                   {kMinutes, u":15m\r\n "},
                   {kClosing, u"\r\nthe longer i run, the better this guess gets"}});
    // SetFocus returns the previous holder of the focus. That is the view itself, which got it
    // when the window was activated during start-up.
    calls.push_back({"SetFocus", {H("view")}, H("view")});
}

// Asked to close: the window goes, and the loop ends with 0.
void Close(Sequence& calls)
{
    NextMessage(calls);
    Served(calls);
    calls.push_back(Message("main", WM_CLOSE, 0));
    // WM_DESTROY is sent while DestroyWindow is still running, so it is listed after it, and the
    // quit is posted from there.
    calls.push_back({"DestroyWindow", {H("main")}, TRUE});
    calls.push_back(Message("main", WM_DESTROY, 0));
    calls.push_back({"PostQuitMessage", {0}, {}});
    // The quit message makes GetMessageW return FALSE, so no translate or dispatch follows.
    calls.push_back({"GetMessageW", {Ptr, Null, 0, 0}, FALSE});
}

TEST_F(Conversation, AWholeRunStartsReportsAndClosesAsTheDeviceExpects)
{
    // With no steps, the first idle wait, which comes after the first report, already posts the
    // close.
    Steps steps({});
    EXPECT_EQ(Run(steps), 0);
    Sequence expected = StartUp();
    FirstReport(expected);
    Close(expected);
    ExpectCalls(host::Calls().Entries(), expected);
}

// What the program asks for between one idle moment and the next, after the
// first report.
class Step : public Conversation {
protected:
    // Runs the whole program but returns only the calls of one step. The action runs at the second
    // wait, after the first report, and the record is copied at the third, before Steps asks for
    // the close, so the calls of closing stay out.
    std::vector<host::RecordedCall> Record(std::function<void()> action)
    {
        std::vector<host::RecordedCall> recorded;
        Steps steps({[] {},
                     [&] {
                         // The program is inside GetMessageW at this moment, so that call belongs
                         // to the dropped part of the record. A step's sequence therefore opens
                         // with TranslateMessage and not with GetMessageW.
                         host::Calls().Start();
                         action();
                     },
                     [&] { recorded = host::Calls().Entries(); }});
        EXPECT_EQ(Run(steps), 0);
        return recorded;
    }
    // Static so that the case table's lambdas, which capture nothing, can call it. The cast is
    // unchecked and holds only while the phone runs on a VirtualClock.
    static host::VirtualClock& Clock() { return static_cast<host::VirtualClock&>(host::Phone().Clock()); }
};

// The loop turn that serves the step's first message, as the record has it
// once the step has begun.
Sequence ServedMessage(const char* window, UINT message, WPARAM wParam)
{
    Sequence calls;
    Served(calls);
    calls.push_back(Message(window, message, wParam));
    return calls;
}

// Builds the eight pieces of a report on battery. Times are given as hours and minutes joined by a
// colon, such as "15h:12m"; without the colon the second substr would throw.
std::vector<std::pair<const char16_t*, std::u16string>> BatteryReport(const char16_t* level, const char16_t* start,
                                                                    const char16_t* running, const char16_t* left)
{
    // Each time is split at its colon, which stays with the minutes: "15h:12m" gives "15h" for the
    // hours piece and ":12m" for the minutes piece, matching their templates.
    std::u16string runningHours(running), leftHours(left);
    return {{u" battery", u" battery"},
            {kLevel, u" level : " + std::u16string(level) + u"%\r\n "},
            {kStartLevel, u"start level : " + std::u16string(start) + u"%\r\n "},
            {kRunning, u"time running: " + runningHours.substr(0, runningHours.find(u':'))},
            {kMinutes, runningHours.substr(runningHours.find(u':')) + u"\r\n "},
            {kLeft, u"time left: " + leftHours.substr(0, leftHours.find(u':'))},
            {kMinutes, leftHours.substr(leftHours.find(u':')) + u"\r\n "},
            {kClosing, u"\r\nthe longer i run, the better this guess gets"}};
}

TEST_F(Step, EachEventAsksTheDeviceForWhatItNeedsAndNoMore)
{
    struct Case {
        const char* name;
        std::function<void(host::FixedPowerReading&)> action;
        std::function<Sequence()> expected;
    };
    const Case cases[] = {
        {"a minute's tick: a fresh sample and the report again",
         [](host::FixedPowerReading& power) {
             // The first argument is the power source, 0 for battery and 1 for charging as the
             // reports show it; the second is the level in percent.
             power.Set(0, 39);
             Clock().Advance(60000);
         },
         [] {
             Sequence calls = ServedMessage("main", WM_TIMER, 1);
             // Unlike the soft key, a tick is not followed by a SetFocus call.
             Report(calls, BatteryReport(u"39", u"40", u"0h:1m", u"15h:12m"));
             NextMessage(calls);
             return calls;
         }},
        {"the left soft key: a fresh sample, the report, the focus to the view",
         [](host::FixedPowerReading& power) {
             power.Set(1, 41);
             host::PressSoftKey(0);
         },
         [] {
             // The same command 103 that start-up posts, so the key takes the same path as the
             // first report.
             Sequence calls = ServedMessage("main", WM_COMMAND, 103);
             auto pieces = BatteryReport(u"41", u"40", u"0h:0m", u"16h:0m");
             // Template and shown text are both replaced, since both are compared. The new piece
             // has 10 characters against 8, which moves the later insert positions: the level line
             // now goes in at 10.
             pieces[0] = {u" charging ", u" charging "};
             Report(calls, pieces);
             calls.push_back({"SetFocus", {H("view")}, H("view")});
             NextMessage(calls);
             return calls;
         }},
        {"the right soft key: nothing",
         [](host::FixedPowerReading&) { host::PressSoftKey(1); },
         [] {
             // No DefWindowProcW call is expected either: the window takes the command and does
             // nothing with it.
             Sequence calls = ServedMessage("main", WM_COMMAND, 104);
             NextMessage(calls);
             return calls;
         }},
        {"a character typed: the view's own, the program only serves the loop",
         [](host::FixedPowerReading&) { host::PostCharacter(u'x'); },
         [] {
             Sequence calls;
             // Two turns for one key: translating the key press queues a character message, and
             // the second turn serves that one, with nothing left to translate.
             Served(calls, TRUE);
             NextMessage(calls);
             Served(calls);
             NextMessage(calls);
             return calls;
         }},
        {"a switch back: the default activation, then the focus to the view",
         [](host::FixedPowerReading&) { host::BringToFront(host::Windows().MainWindow()); },
         [] {
             // These messages are sent straight to the window while GetMessageW is still waiting,
             // so no turn of the loop appears among them.
             return Sequence{Message("main", WM_ACTIVATE, WA_INACTIVE, 0),
                             {"DefWindowProcW", {H("main"), WM_ACTIVATE, WA_INACTIVE, 0}, 0},
                             Message("main", WM_ACTIVATE, WA_ACTIVE, 0),
                             {"DefWindowProcW", {H("main"), WM_ACTIVATE, WA_ACTIVE, 0}, 0},
                             // The default handling takes the focus from the view...
                             Message("main", WM_SETFOCUS, H("view"), 0),
                             {"DefWindowProcW", {H("main"), WM_SETFOCUS, H("view"), 0}, 0},
                             // ...and the window gives it back.
                             {"SetFocus", {H("view")}, H("main")},
                             Message("main", WM_KILLFOCUS, H("view"), 0),
                             {"DefWindowProcW", {H("main"), WM_KILLFOCUS, H("view"), 0}, 0}};
         }},
        {"a key that is no character: the view's own",
         [](host::FixedPowerReading&) { host::PostKeyDown(VK_HOME); },
         [] {
             Sequence calls;
             Served(calls);
             NextMessage(calls);
             return calls;
         }},
    };
    for (const Case& c : cases) {
        // The framework has already called SetUp once for the test; calling it again gives each
        // case a fresh device, so one case's level, clock and focus do not carry into the next.
        SetUp();
        auto recorded = Record([&] { c.action(*power_); });
        // The view and the main window are named where the table first meets them.
        ExpectCalls(recorded, c.expected(), c.name);
    }
}

// Leaves every message to the default handling: the running copy only has to exist and be found.
LRESULT CALLBACK RunningCopyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(Conversation, ASecondStartBringsTheRunningCopyForwardWithItsLastPopUpAndEnds)
{
    WNDCLASSW running{};
    running.lpfnWndProc = RunningCopyProc;
    // Class name and title must equal those the program passes to FindWindowW, or it would find no
    // running copy and start up in full.
    running.lpszClassName = u"pellworth";
    ASSERT_NE(RegisterClassW(&running), 0);
    ASSERT_NE(CreateWindowExW(0, u"pellworth", u"Pellworth 0.7", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, NULL,
                              NULL, NULL, NULL),
              nullptr);
    Steps steps({});
    EXPECT_EQ(Run(steps), 0);
    // The whole record is two calls, so the second start registers no class, creates no window and
    // never enters the message loop.
    Sequence expected = {
        {"FindWindowW", {u"pellworth", u"Pellworth 0.7"}, H("running copy")},
        // The low bit: restore the window and its last active pop-up too.
        {"SetForegroundWindow", {H("running copy", 1)}, TRUE},
    };
    ExpectCalls(host::Calls().Entries(), expected);
}

// The error box, then an orderly close once it is answered.
void ErrorBoxAndClose(Sequence& calls)
{
    // Text and caption, read from the string table as pointers to its entries.
    calls.push_back({"LoadStringW", {H("module"), 40004, Null, 0}, Any, true});
    calls.push_back({"LoadStringW", {H("module"), 40003, Null, 0}, Any});
    // Steps answers the box at the wait it causes, and IDOK is the result expected. The enable
    // messages below happen while this call is still running.
    calls.push_back({"MessageBoxW", {H("main"),
                                     u"The soft keys or the report view could not be created, so Pellworth will close.",
                                     u"Pellworth cannot start", MB_ICONERROR},
                     IDOK});
    // The box disables its owner while it is up.
    calls.push_back(Message("main", WM_ENABLE, FALSE));
    calls.push_back({"DefWindowProcW", {H("main"), WM_ENABLE, FALSE, 0}, 0});
    calls.push_back(Message("main", WM_ENABLE, TRUE));
    calls.push_back({"DefWindowProcW", {H("main"), WM_ENABLE, TRUE, 0}, 0});
    // Posted, not sent, so the window closes later from the message loop, once its creation has
    // been dealt with.
    calls.push_back({"PostMessageW", {H("main"), WM_CLOSE, 0, 0}, TRUE});
}

TEST_F(Conversation, EachFailedSetUpEndsAsTheDeviceExpects)
{
    struct Case {
        const char* name;
        // A pointer to the flag's member, so the loop can set the right flag and also tell the
        // cases apart by comparing it.
        bool host::InjectedFailures::*failure;
        std::function<Sequence()> expected;
    };
    const Case cases[] = {
        {"the class cannot be registered: the start ends there, with no message",
         &host::InjectedFailures::windowClass,
         [] {
             Sequence calls = StartUp();
             // Keeps the calls up to RegisterClassW and turns its result into the failure; the
             // other cases cut the start-up in the same way, each at its own failing call.
             calls.resize(4);
             calls[3].result = 0;
             return calls;
         }},
        {"the main window cannot be created: the start ends there, with no message",
         &host::InjectedFailures::mainWindow,
         [] {
             Sequence calls = StartUp();
             calls.resize(5);
             calls[4].result = Null;
             return calls;
         }},
        {"no soft keys: no view either, the error box, and a close",
         &host::InjectedFailures::softKeyBar,
         [] {
             Sequence calls = StartUp();
             // Ends at SHCreateMenuBar, which leaves out the GetClientRect and the edit control
             // that would come next.
             calls.resize(8);
             calls[7].result = FALSE;
             ErrorBoxAndClose(calls);
             return calls;
         }},
        {"no view: the error box, and a close",
         &host::InjectedFailures::editControl,
         [] {
             Sequence calls = StartUp();
             calls.resize(10);
             calls[9].result = Null;
             ErrorBoxAndClose(calls);
             return calls;
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        // Set after SetUp, on the device of this case. The later cases need SetUp to have cleared
        // the earlier flag, or a class failure left over would stop them at RegisterClassW.
        host::Phone().failures.*c.failure = true;
        Steps steps({});
        // A failed start still ends with 0, with or without an error box.
        EXPECT_EQ(Run(steps), 0) << c.name;
        // Up to the box's close request; what follows is the close of any run.
        auto recorded = host::Calls().Entries();
        Sequence expected = c.expected();
        // Only these two failures leave a main window that has to be closed. The other two are
        // compared in full, which proves that nothing follows the failing call.
        if (c.failure == &host::InjectedFailures::softKeyBar || c.failure == &host::InjectedFailures::editControl) {
            std::vector<host::RecordedCall> head;
            for (const auto& entry : recorded) {
                // The entry is kept before it is tested, so the close request itself is compared.
                // It is the first PostMessageW in the record, because the set-up failed before the
                // first report was posted.
                head.push_back(entry);
                if (std::string(entry.function) == "PostMessageW")
                    break;
            }
            recorded = head;
        }
        ExpectCalls(recorded, expected, c.name);
    }
}

}  // namespace

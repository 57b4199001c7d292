// The program in this process: WinMain and the main window on the host
// device, with the program's own compiled resources, a set power reading and
// a virtual clock, driven step by step whenever the program is idle.
#include "device.h"
#include "estimator.h"
#include "host/controls/message_box.h"
#include "host/base/phone.h"
#include "host/power/power_source.h"
#include "host/resources/module.h"
#include "host/resources/program_image.h"
#include "host/run/device_start.h"
#include "host/windows/message_queue.h"
#include "host/windows/window_manager.h"
#include "main_window.h"
#include "report.h"
#include "resource.h"
#include "startup.h"
#include "support/program_in_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Plays the steps one at a time whenever the program waits, answers message
// boxes, and closes the main window once the steps are done.
class Steps : public host::EventSource {
public:
    // The clock is held by reference and must outlive this object; the steps are moved in.
    Steps(host::VirtualClock& clock, std::vector<std::function<void()>> steps) : clock_(clock), steps_(std::move(steps)) {}

    // Does one thing per call and returns, so the program handles the outcome before the next
    // call. An open box comes before the steps, and the steps come before the close.
    void Wait(std::optional<uint64_t> deadline) override
    {
        if (const host::MessageBoxInfo* box = host::OpenMessageBox()) {
            // Only the first box is recorded. A later one is dismissed without overwriting the
            // caption and text that the test checks.
            if (!boxSeen) {
                boxSeen = true;
                caption = box->caption;
                text = box->text;
                // Let the minute pass while the box is up: its tick must do no harm.
                if (tickDuringBox && deadline) {
                    // Returns with the box still up, so the program meets the due timer under it.
                    // The next call finds boxSeen set and dismisses the box, which limits this to
                    // one tick.
                    clock_.AdvanceTo(*deadline);
                    return;
                }
            }
            host::DismissMessageBox();
            return;
        }
        if (next_ < steps_.size()) {
            // The index moves on before the step runs, so a step that itself makes the program
            // wait leads to the following step and not to itself again.
            steps_[next_++]();
            return;
        }
        if (!closed_) {
            // Set whether or not the window is found, so the close is posted at most once and the
            // next idle call reports the failure below.
            closed_ = true;
            // The program's own window, not a look-alike a test made.
            if (HWND main = FindWindowW(u"pellworth", u"Pellworth 0.7"))
                PostMessageW(main, WM_CLOSE, 0, 0);
            return;
        }
        ADD_FAILURE() << "the program did not end when its window was closed";
        // Ends the message loop so that the test fails instead of hanging; 99 also differs from
        // the 0 the tests expect of Run.
        PostQuitMessage(99);
    }

    // To be set before Run; it has no effect when the program waits without a deadline.
    bool tickDuringBox = false;
    bool boxSeen = false;
    std::u16string caption, text;

private:
    host::VirtualClock& clock_;
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
    bool closed_ = false;
};

LRESULT CALLBACK OtherProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ProgramInProcess : public support::ProgramInProcess {
protected:
    int Run(Steps& steps)
    {
        host::Phone().SetEvents(&steps);
        int exitCode = WinMain(instance_, NULL, nullptr, SW_SHOW);
        host::Phone().SetEvents(nullptr);
        return exitCode;
    }

    // The main window, created as WinMain creates it, with its queue drained.
    HWND CreateMain()
    {
        // The class has to be registered before a window of it can be created. Both checks let the
        // test go on, so callers look at the returned handle themselves.
        EXPECT_NE(RegisterMainClass(instance_), 0);
        EXPECT_TRUE(CreateMainWindow(instance_, SW_SHOW));
        Drain();
        return FindWindowW(u"pellworth", u"Pellworth 0.7");
    }
    static void Drain()
    {
        MSG message;
        // PeekMessageW returns zero on an empty queue, where GetMessageW would wait. Without
        // PM_REMOVE the same message could come back for ever.
        while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
};

TEST_F(ProgramInProcess, TheMainWindowAnswersOneForWhatItHandlesItself)
{
    HWND main = CreateMain();
    ASSERT_NE(main, nullptr);
    struct Case {
        UINT message;
        WPARAM wParam;
        LRESULT result;
        LONG minutesAfter;
    };
    // The rows share one window and one counter, so their order matters: minutesAfter is a running
    // total. The commands leave it at 0, the two timer messages take it to 1 and then 2, although
    // 77 is not IDT_MINUTE, and WM_USER leaves it at 2.
    for (Case c : {Case{WM_COMMAND, IDM_RIGHTKEY, 1, 0}, Case{WM_COMMAND, 105, 0, 0}, Case{WM_COMMAND, IDM_REFRESH, 1, 0},
                   Case{WM_TIMER, IDT_MINUTE, 1, 1}, Case{WM_TIMER, 77, 1, 2}, Case{WM_USER, 0, 0, 2}}) {
        EXPECT_EQ(SendMessageW(main, c.message, c.wParam, 0), c.result)
            << "message 0x" << std::hex << c.message << " wParam " << std::dec << c.wParam;
        EXPECT_EQ(g_minutesRunning, c.minutesAfter) << "message 0x" << std::hex << c.message;
    }
}

TEST_F(ProgramInProcess, CreationPutsUpTheBarAndAViewFillingTheClientArea)
{
    HWND main = CreateMain();
    ASSERT_NE(g_reportView, nullptr);
    EXPECT_EQ(g_appInstance, instance_);
    EXPECT_EQ(GetDlgCtrlID(g_reportView), IDC_REPORT);
    // The whole style is compared, so an extra bit fails as surely as a missing one.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(g_reportView, GWL_STYLE)), 0x50200044u);
    RECT client{}, view{};
    GetClientRect(main, &client);
    GetClientRect(g_reportView, &view);
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, client.bottom);
    EXPECT_EQ(GetFocus(), g_reportView) << "the first refresh leaves the focus in the view";
    EXPECT_GT(GetWindowTextLengthW(g_reportView), 0) << "the first refresh ran once the queue was served";
    EXPECT_EQ(g_minutesRunning, 0);
}

TEST_F(ProgramInProcess, FocusGoesToTheViewAfterRefreshAndOnActivationOnly)
{
    HWND main = CreateMain();
    ASSERT_NE(g_reportView, nullptr);

    // The focus is first moved off the view, here and below, so that finding it there again proves
    // the message moved it.
    SetFocus(main);
    SendMessageW(main, WM_COMMAND, IDM_REFRESH, 0);
    EXPECT_EQ(GetFocus(), g_reportView) << "after Refresh";

    SetFocus(main);
    SendMessageW(main, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(GetFocus(), main) << "deactivation leaves the focus alone";

    SendMessageW(main, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), g_reportView) << "on activation";

    SetFocus(main);
    // This wParam is 0x10000: its low word alone reads WA_INACTIVE, yet the value as a whole is
    // not zero.
    SendMessageW(main, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
    EXPECT_EQ(GetFocus(), g_reportView) << "any non-zero wParam counts as activation";
}

// The default activation gives the main window the focus; the window hands
// it on to the view after that, so that what is typed after every way back
// to the front reaches the view, not a window that takes no keys.
TEST_F(ProgramInProcess, AfterEverySwitchBackTheKeysTypedReachTheView)
{
    HWND main = CreateMain();
    ASSERT_NE(g_reportView, nullptr);
    WNDCLASSW other{};
    other.lpfnWndProc = OtherProc;
    other.lpszClassName = u"other";
    ASSERT_NE(RegisterClassW(&other), 0);
    HWND otherWindow =
        CreateWindowExW(0, u"other", u"Other", 0, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, NULL, NULL, NULL, NULL);
    ASSERT_NE(otherWindow, nullptr);

    struct Case {
        const char* name;
        HWND foreground;  // as SetForegroundWindow is given it
    };
    const auto lowBit = reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(main) | 1);
    for (Case c : {Case{"a switch back", main}, Case{"a second start, with the low bit", lowBit}}) {
        ShowWindow(otherWindow, SW_SHOW);
        ASSERT_EQ(GetActiveWindow(), otherWindow) << c.name;
        EXPECT_TRUE(SetForegroundWindow(c.foreground)) << c.name;
        EXPECT_EQ(GetFocus(), g_reportView) << c.name;
        const int before = GetWindowTextLengthW(g_reportView);
        host::PostCharacter(u'x');
        Drain();
        EXPECT_EQ(GetWindowTextLengthW(g_reportView), before + 1) << c.name << ": the key reached the view";
        ShowWindow(otherWindow, SW_HIDE);
    }
}

TEST_F(ProgramInProcess, ATickWhileTheErrorBoxIsUpTouchesNoViewAndTheProgramClosesInOrder)
{
    for (bool failBar : {true, false}) {
        SetUp();
        host::Phone().failures.softKeyBar = failBar;
        host::Phone().failures.editControl = !failBar;
        Steps steps(*clock_, {});
        steps.tickDuringBox = true;
        EXPECT_EQ(Run(steps), 0) << (failBar ? "bar" : "view");
        EXPECT_TRUE(steps.boxSeen);
        EXPECT_EQ(steps.caption, u"Pellworth cannot start");
        EXPECT_EQ(steps.text, u"The soft keys or the report view could not be created, so Pellworth will close.");
        EXPECT_EQ(g_minutesRunning, 1) << "the tick during the box was handled";
        EXPECT_EQ(g_reportView, nullptr);
        EXPECT_TRUE(host::Windows().TopLevelWindows().empty()) << "everything was closed";
    }
}

TEST_F(ProgramInProcess, ARunningCopyIsBroughtToTheFrontAndNothingIsCreated)
{
    // Class and title differ from the program's own only in case, which the window lookup ignores,
    // so this window still counts as a running copy.
    WNDCLASSW other{};
    other.lpfnWndProc = OtherProc;
    other.lpszClassName = u"PELLWORTH";
    ASSERT_NE(RegisterClassW(&other), 0);
    HWND running = CreateWindowExW(0, u"PELLWORTH", u"pellworth 0.7", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                   NULL, NULL, NULL, NULL);
    // Takes the focus away from the new window, so that finding it there after the run shows the
    // program put it there.
    SetFocus(NULL);
    Steps steps(*clock_, {});
    EXPECT_EQ(Run(steps), 0);
    EXPECT_EQ(host::Windows().TopLevelWindows(), std::vector<HWND>{running}) << "no window was created";
    EXPECT_EQ(GetActiveWindow(), running);
    EXPECT_EQ(GetFocus(), running) << "it was activated again";
    EXPECT_EQ(g_appInstance, nullptr) << "the start went no further";
}

TEST_F(ProgramInProcess, OnlyAWindowMatchingClassAndTitleIsARunningCopy)
{
    struct Case {
        LPCWSTR className;
        LPCWSTR title;
    };
    // Each row gets one of the two right: the first has the class with another title, the second
    // the title with another class.
    for (Case c : {Case{u"pellworth", u"Pellworth 0.8"}, Case{u"other", u"Pellworth 0.7"}}) {
        SetUp();
        WNDCLASSW other{};
        other.lpfnWndProc = OtherProc;
        other.lpszClassName = c.className;
        ASSERT_NE(RegisterClassW(&other), 0);
        CreateWindowExW(0, c.className, c.title, WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, NULL, NULL, NULL, NULL);
        bool viewExisted = false;
        // The view has to be looked at from a step, while the program runs; by the time Run
        // returns the main window has been closed.
        Steps steps(*clock_, {[&] { viewExisted = IsWindow(g_reportView) != FALSE; }});
        EXPECT_EQ(Run(steps), 0);
        EXPECT_TRUE(viewExisted) << "the program started beside a window that only half matched";
    }
}

}  // namespace

// The script player's clock: a wait hands the idle program every expiry of
// its timer in turn, as the device does, whatever the timer's period. A
// program that will not close is given up, not waited on for ever.
#include "device.h"
#include "host/base/file_output.h"
#include "host/base/phone.h"
#include "host/run/device_start.h"
#include "host/script/device_script.h"
#include "host/script/script_player.h"
#include "host/windows/kernel_wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <variant>

namespace {

// Plays scripts against a program of one window on a virtual clock, and checks how many timer
// expiries a wait delivers and that a program ignoring its close is given up with an exception. A
// run resets the global device, gives it the clock, makes the window and sets the player as its
// source of events; only then does the message loop start. The window procedure reports through
// this counter, which a counting run zeroes before its loop.
int g_ticks = 0;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER)
        ++g_ticks;
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Plays the script against one window with one timer; the ticks it got.
int TicksDuring(const char* script, UINT periodMs)
{
    host::ResetDevice();
    auto owned = std::make_unique<host::VirtualClock>();
    host::VirtualClock& clock = *owned;
    host::Phone().SetClock(std::move(owned));
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"ticking";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"ticking", u"", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, NULL, NULL,
                                  NULL, NULL);
    SetTimer(window, 1, periodMs, NULL);

    auto parsed = host::ParseDeviceScript(script);
    EXPECT_TRUE(parsed) << script;
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    host::FileOutput out(nowhere);
    host::KernelWait kernel;
    host::ScriptPlayer player(std::move(*parsed), clock, nullptr, kernel, out);
    host::Phone().SetEvents(&player);
    g_ticks = 0;
    MSG message;
    while (GetMessageW(&message, NULL, 0, 0))
        DispatchMessageW(&message);
    host::Phone().SetEvents(nullptr);
    close(nowhere);
    host::ResetDevice();
    return g_ticks;
}

TEST(ScriptPlayerTest, AWaitHandsTheIdleProgramEveryExpiryOfItsTimer)
{
    // A script's wait is in minutes: 3 * 60000 / 90000 gives 2 ticks. Two one-minute waits with a
    // 90000 ms timer give 1, thirty seconds into the second wait, so the timer must run on between
    // waits. A period of 1 ms is raised to 10, hence 60000 / 10 = 6000.
    struct Case {
        const char* script;
        UINT periodMs;
        int ticks;
    } cases[] = {
        {"wait 1\n", 60000, 1},
        {"wait 5\n", 60000, 5},
        {"wait 1\n", 1000, 60},
        {"wait 1\n", 30000, 2},
        {"wait 3\n", 90000, 2},
        {"wait 1\nwait 1\n", 90000, 1},
        {"wait 1\n", 1, 6000},  // the shortest period the device allows is 10 ms
        {"wait 0\n", 1000, 0},
        {"show\n", 1000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TicksDuring(c.script, c.periodMs), c.ticks) << c.script << " with a timer of " << c.periodMs << " ms";
}

// Asked to close, it stays open: the close is swallowed.
LRESULT CALLBACK StubbornProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without DefWindowProcW the window is not destroyed and no quit message is posted, so the
    // loop cannot end by itself.
    if (message == WM_CLOSE)
        return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(ScriptPlayerTest, AProgramThatDoesNotCloseWhenTheScriptEndsIsGivenUpWithoutEndingTheProcess)
{
    for (const char* script : {"", "show\nclose\n", "wait 2\n"}) {
        host::ResetDevice();
        auto owned = std::make_unique<host::VirtualClock>();
        host::VirtualClock& clock = *owned;
        host::Phone().SetClock(std::move(owned));
        WNDCLASSW wc{};
        wc.lpfnWndProc = StubbornProc;
        wc.lpszClassName = u"stubborn";
        RegisterClassW(&wc);
        CreateWindowExW(0, u"stubborn", u"", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, NULL, NULL, NULL, NULL);

        auto parsed = host::ParseDeviceScript(script);
        ASSERT_TRUE(parsed) << script;
        int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        host::FileOutput out(nowhere);
        host::KernelWait kernel;
        host::ScriptPlayer player(std::move(*parsed), clock, nullptr, kernel, out);
        host::Phone().SetEvents(&player);
        // The device ends the program's message loop; nothing unwinds through it.
        MSG message;
        while (GetMessageW(&message, NULL, 0, 0))
            DispatchMessageW(&message);
        EXPECT_TRUE(player.ProgramEnded()) << "script: " << script;
        host::Phone().SetEvents(nullptr);
        close(nowhere);
    }
    host::ResetDevice();
}

}  // namespace

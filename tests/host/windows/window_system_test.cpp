// The host window system against what Win32 does: message sequences, window
// lifetime, timers, the queue's order, focus and activation, modal boxes.
#include "device.h"
#include "host/controls/message_box.h"
#include "host/base/phone.h"
#include "host/run/device_start.h"
#include "host/windows/message_queue.h"
#include "host/windows/window_manager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One recorded message. The lParam is not kept, so two entries are equal when window, message and
// wParam match.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    bool operator==(const Seen&) const = default;
};

// Shared by every window whose class uses RecordingProc, in the order the messages arrive. SetUp
// empties it; a test empties it again to leave its own preparations out of the comparison.
std::vector<Seen> g_seen;
// What RecordingProc answers to WM_CREATE for every window. It stays as set until the next SetUp,
// so a test that sets -1 gets no further windows from these classes.
LRESULT g_createResult = 0;
// Messages worth recording; creation-time bookkeeping such as WM_SIZE is left out.
bool Recorded(UINT message)
{
    switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_TIMER:
    case WM_CLOSE:
    case WM_USER:
    case WM_COMMAND:
        return true;
    }
    return false;
}

// Records before it passes the message on, so a message sent from within the default handling is
// listed after the one that caused it: WM_ACTIVATE stands before the WM_SETFOCUS it leads to.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The wParam of a focus message is the handle of the other window concerned. It is stored as 0
    // so that the expected lists need only name the window that got the message.
    if (Recorded(message))
        g_seen.push_back(Seen{hwnd, message, message == WM_SETFOCUS || message == WM_KILLFOCUS ? 0 : wParam});
    // WM_CREATE ends here and never reaches the default procedure; WM_NCCREATE does, and its
    // answer decides whether creation goes on.
    if (message == WM_CREATE)
        return g_createResult;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Makes a failed comparison readable: a handle is printed as its position in names, so with
// {parent, child} the child is w1. A handle not in the list gets the list's size, which makes
// every window w0 when the list is empty.
std::string Describe(const std::vector<Seen>& seen, const std::vector<HWND>& names)
{
    std::ostringstream out;
    for (const Seen& s : seen) {
        size_t index = 0;
        while (index < names.size() && names[index] != s.hwnd)
            index++;
        // std::hex stays in force on the stream, so std::dec must come before wParam; it also
        // keeps the next line's window index decimal.
        out << "  w" << index << " msg 0x" << std::hex << s.message << " wParam " << std::dec << s.wParam << "\n";
    }
    return out.str();
}

// Gives each test a freshly reset device, a clock that moves only when told to, and a registered
// Recorder class. Windows, timers and message order can then be checked to the millisecond without
// real waiting.
class WindowSystem : public ::testing::Test {
protected:
    // The reset comes first, as the clock and the class are then set up on the new device. One
    // test also calls this for each row of its table, so it must work when run repeatedly.
    void SetUp() override
    {
        host::ResetDevice();
        auto clock = std::make_unique<host::VirtualClock>();
        // The pointer is taken before the move, which leaves the unique_ptr empty. The phone owns
        // the clock from then on and clock_ only borrows it.
        clock_ = clock.get();
        host::Phone().SetClock(std::move(clock));
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = u"Recorder";
        recorderAtom_ = RegisterClassW(&windowClass);
        ASSERT_NE(recorderAtom_, 0);
        g_seen.clear();
        g_createResult = 0;
    }
    void TearDown() override { host::ResetDevice(); }

    // With the default style the window is not visible, so creating it brings no activation and no
    // focus; tests that need those pass WS_VISIBLE.
    HWND TopLevel(DWORD style = 0, LPCWSTR title = u"Title")
    {
        return CreateWindowExW(0, u"Recorder", title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               NULL, NULL, NULL, NULL);
    }
    HWND Child(HWND parent, int id)
    {
        // For a child window the menu parameter carries its id. The int is widened to pointer size
        // before it is cast to a handle.
        return CreateWindowExW(0, u"Recorder", NULL, WS_CHILD | WS_VISIBLE, 0, 0, 10, 5, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), NULL, NULL);
    }

    host::VirtualClock* clock_ = nullptr;
    ATOM recorderAtom_ = 0;
};

// The device's own classes (registered with no instance, as Recorder is)
// take the non-client messages; a program's do not (below).
TEST_F(WindowSystem, CreationOfAVisibleTopLevelWindowSendsCreateThenActivates)
{
    HWND window = TopLevel(WS_VISIBLE);
    ASSERT_NE(window, nullptr);
    std::vector<Seen> expected{{window, WM_NCCREATE, 0}, {window, WM_CREATE, 0}, {window, WM_ACTIVATE, WA_ACTIVE},
                               {window, WM_SETFOCUS, 0}};
    EXPECT_EQ(g_seen, expected) << Describe(g_seen, {window});
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    // SetForegroundWindow reads the low bit of a handle as a flag, which works only while no real
    // handle has that bit set.
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(window) & 1, 0u) << "handles are even";
}

TEST_F(WindowSystem, OnlyMinusOneFromCreateRefusesTheWindow)
{
    struct Case {
        LRESULT createResult;
        bool created;
    };
    // The -2 row shows that a negative answer alone does not refuse the window; only exactly -1
    // does.
    for (Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{-2, true}, Case{-1, false}}) {
        g_seen.clear();
        g_createResult = c.createResult;
        HWND window = TopLevel();
        EXPECT_EQ(window != nullptr, c.created) << "WM_CREATE returned " << c.createResult;
        // The list was emptied for this case, so the three entries are WM_NCCREATE, WM_CREATE and,
        // at index 2, WM_NCDESTROY.
        if (!c.created) {
            // Refused: WM_NCDESTROY follows, but never WM_DESTROY.
            ASSERT_EQ(g_seen.size(), 3u) << Describe(g_seen, {});
            EXPECT_EQ(g_seen[2].message, static_cast<UINT>(WM_NCDESTROY));
        }
    }
}

TEST_F(WindowSystem, DestroyWindowTellsParentThenChildrenAndForgetsChildrenFirst)
{
    HWND parent = TopLevel();
    HWND c1 = Child(parent, 1);
    HWND grandchild = Child(c1, 2);
    HWND c2 = Child(parent, 3);
    // Set on a child, not on the window being destroyed, so that the check below covers timers of
    // windows that go down with their parent.
    SetTimer(c1, 7, 100, NULL);
    g_seen.clear();

    ASSERT_TRUE(DestroyWindow(parent));
    // WM_DESTROY goes from the top down, each child's own children before its next sibling.
    // WM_NCDESTROY comes from the bottom up: grandchild before c1, and the parent last of all.
    std::vector<Seen> expected{{parent, WM_DESTROY, 0},        {c1, WM_DESTROY, 0},     {grandchild, WM_DESTROY, 0},
                               {c2, WM_DESTROY, 0},            {grandchild, WM_NCDESTROY, 0}, {c1, WM_NCDESTROY, 0},
                               {c2, WM_NCDESTROY, 0},          {parent, WM_NCDESTROY, 0}};
    EXPECT_EQ(g_seen, expected) << Describe(g_seen, {parent, c1, grandchild, c2});
    for (HWND gone : {parent, c1, grandchild, c2})
        EXPECT_FALSE(IsWindow(gone));

    // Its timers died with it.
    clock_->Advance(1000);
    MSG message;
    // Ten periods of the 100 ms timer have passed, so a timer that had outlived its window would
    // have a tick to give here.
    EXPECT_FALSE(PeekMessageW(&message, NULL, 0, 0, PM_REMOVE));
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowSystem, CloseByDefaultDestroysTheWindow)
{
    HWND window = TopLevel(WS_VISIBLE);
    // Sent, not posted, so the procedure has run and the default handling has destroyed the window
    // by the time the call returns.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowSystem, TimerTicksComeWhenDueAfterPostedMessagesAndCoalesce)
{
    HWND window = TopLevel();
    ASSERT_EQ(SetTimer(window, 1, 60000, NULL), 1u);
    MSG message;

    clock_->Advance(59999);
    EXPECT_FALSE(PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) << "not due yet";

    clock_->Advance(1);
    // Posted after the tick has fallen due, so the order of the two results below comes from their
    // kinds and not from their age.
    PostMessageW(window, WM_USER, 5, 0);
    ASSERT_TRUE(PeekMessageW(&message, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER)) << "posted messages come before a due tick";
    ASSERT_TRUE(PeekMessageW(&message, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_FALSE(PeekMessageW(&message, NULL, 0, 0, PM_REMOVE));

    // Three periods missed give one tick, and the next one a period later.
    clock_->Advance(180000);
    ASSERT_TRUE(PeekMessageW(&message, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER));
    EXPECT_FALSE(PeekMessageW(&message, NULL, 0, 0, PM_REMOVE));
    // The clock stands at 59999 + 1 + 180000 = 240000, and one period of 60000 later is 300000.
    EXPECT_EQ(host::Queue().NextTimerDue(), std::optional<uint64_t>(300000));
}

struct Callback {
    HWND hwnd;
    UINT message;
    UINT_PTR id;
    DWORD time;
};
// SetUp does not empty this list; the test that uses it does so before each case.
std::vector<Callback> g_callbacks;

void CALLBACK RecordingTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time)
{
    g_callbacks.push_back(Callback{hwnd, message, id, time});
}

// Runs the same steps with and without a window. A timer without one is given an id by the system,
// so the checks use the id SetTimer returned and not the 7 that was asked for.
TEST_F(WindowSystem, ATimerSetWithACallbackTicksIntoTheCallback)
{
    struct Case {
        const char* name;
        bool withWindow;
    };
    for (Case c : {Case{"a thread timer (no window)", false}, Case{"a window's timer", true}}) {
        g_callbacks.clear();
        HWND window = c.withWindow ? TopLevel() : nullptr;
        const UINT_PTR id = SetTimer(window, 7, 1000, RecordingTimerProc);
        ASSERT_NE(id, 0u) << c.name;
        // Creating the window has recorded messages of its own; they are dropped so that an empty
        // list at the end speaks for the dispatch alone.
        g_seen.clear();
        clock_->Advance(1000);
        MSG message;
        ASSERT_TRUE(PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) << c.name;
        EXPECT_EQ(message.message, static_cast<UINT>(WM_TIMER)) << c.name;
        EXPECT_EQ(message.hwnd, window) << c.name;
        // Taking the message from the queue does not run the callback; dispatching it does.
        DispatchMessageW(&message);
        ASSERT_EQ(g_callbacks.size(), 1u) << c.name << ": the callback runs once for the tick";
        EXPECT_EQ(g_callbacks[0].hwnd, window) << c.name;
        EXPECT_EQ(g_callbacks[0].message, static_cast<UINT>(WM_TIMER)) << c.name;
        EXPECT_EQ(g_callbacks[0].id, id) << c.name;
        // The virtual clock has not moved since the tick was taken, so both readings must be the
        // same.
        EXPECT_EQ(g_callbacks[0].time, GetTickCount()) << c.name << ": the tick's time";
        EXPECT_TRUE(g_seen.empty()) << c.name << ": the window procedure is not called\n" << Describe(g_seen, {window});
        // A timer goes on after its tick, so there is still one to kill, and killing it keeps it
        // out of the next case.
        EXPECT_TRUE(KillTimer(window, id)) << c.name;
    }
}

TEST_F(WindowSystem, QuitComesAfterWhatWasPostedAndEndsTheLoopWithItsCode)
{
    HWND window = TopLevel();
    // Asked for before WM_USER is posted, yet it must be handed out after it: quitting waits until
    // no posted message is left.
    PostQuitMessage(42);
    PostMessageW(window, WM_USER, 1, 0);
    MSG message;
    EXPECT_EQ(GetMessageW(&message, NULL, 0, 0), TRUE);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER));
    // FALSE is what ends a program's message loop; the message is still filled in, with the exit
    // code in wParam.
    EXPECT_EQ(GetMessageW(&message, NULL, 0, 0), FALSE);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 42u);
}

TEST_F(WindowSystem, AChangeInLineWithTheKeysIsMadeOnlyOnceTheKeysBeforeItAreHandled)
{
    // A key, a change to the device, a second key: the change waits until
    // the first key and the character TranslateMessage posted for it are
    // handled, and is made before the second key is taken.
    HWND window = TopLevel();
    // The window was created without WS_VISIBLE and so has not taken the focus; it is given here
    // because keys go to the window that has it.
    SetFocus(window);
    std::vector<std::string> order;
    host::PostCharacter(u'a');
    // The change brings no message that the loop could see, so it writes itself into the list.
    host::PostInputChange([&] { order.push_back("change"); });
    host::PostCharacter(u'b');
    MSG message;
    while (PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
        // The character of a key is read from the high word of lParam, that of a WM_CHAR from
        // wParam.
        if (message.message == WM_KEYDOWN)
            order.push_back("key " + std::string(1, static_cast<char>(HIWORD(message.lParam))));
        if (message.message == WM_CHAR)
            order.push_back("char " + std::string(1, static_cast<char>(message.wParam)));
        // Without this call no WM_CHAR would be posted, and the test could not show that the
        // change waits for the character too.
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"key a", "char a", "change", "key b", "char b"}));
}

TEST_F(WindowSystem, GetMessageRejectsAWindowThatIsNotThere)
{
    MSG message;
    // An error gives -1, which is neither TRUE nor FALSE; a loop that tests only for nonzero would
    // take it for a message.
    EXPECT_EQ(GetMessageW(&message, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowSystem, FocusMovesWithKillThenSetAndTheDefaultActivationTakesItToTheWindow)
{
    HWND window = TopLevel(WS_VISIBLE);
    HWND child = Child(window, 101);
    g_seen.clear();

    // SetFocus returns the window that had the focus before, here the parent, which got it when it
    // was created visible.
    EXPECT_EQ(SetFocus(child), window);
    std::vector<Seen> expected{{window, WM_KILLFOCUS, 0}, {child, WM_SETFOCUS, 0}};
    EXPECT_EQ(g_seen, expected) << Describe(g_seen, {window, child});

    // Brought to the front again: deactivated, activated, and the default
    // handling of the activation takes the focus from the child to the
    // window itself.
    g_seen.clear();
    // The set low bit must not keep the window from being found. It has no pop-up, so it comes
    // forward itself, and it gets both activation messages although it was active already.
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(window) | 1)));
    expected = {{window, WM_ACTIVATE, WA_INACTIVE}, {window, WM_ACTIVATE, WA_ACTIVE}, {child, WM_KILLFOCUS, 0},
                {window, WM_SETFOCUS, 0}};
    EXPECT_EQ(g_seen, expected) << Describe(g_seen, {window, child});
    EXPECT_EQ(GetFocus(), window);

    // Not while it is minimized, nor on its deactivation.
    for (WPARAM wParam : {MAKEWPARAM(WA_ACTIVE, 1), MAKEWPARAM(WA_CLICKACTIVE, 1), WPARAM{WA_INACTIVE}}) {
        // Given to the child anew for each value, so that one wrong move of the focus does not
        // carry over into the next check.
        SetFocus(child);
        EXPECT_EQ(DefWindowProcW(window, WM_ACTIVATE, wParam, 0), 0);
        EXPECT_EQ(GetFocus(), child) << "wParam 0x" << std::hex << wParam;
    }
}

TEST_F(WindowSystem, AProgramsWindowsGetNoNonClientMessages)
{
    const HINSTANCE program = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000));
    WNDCLASSW windowClass{};
    // The same procedure as Recorder's, so the missing non-client messages are due to the class
    // having an instance and not to what is recorded.
    windowClass.lpfnWndProc = RecordingProc;
    windowClass.hInstance = program;
    windowClass.lpszClassName = u"Program";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window = CreateWindowExW(0, u"Program", u"Its title", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, program, NULL);
    ASSERT_NE(window, nullptr);
    HWND child = CreateWindowExW(0, u"Program", NULL, WS_CHILD, 0, 0, 4, 4, window, NULL, program, NULL);
    ASSERT_NE(child, nullptr);
    WCHAR title[16] = {};
    // The length returned leaves out the terminating null: "Its title" has nine characters.
    EXPECT_EQ(GetWindowTextW(window, title, 16), 9);
    EXPECT_EQ(std::u16string(title), u"Its title") << "the title is the text, with no WM_NCCREATE to set it";
    ASSERT_TRUE(DestroyWindow(window));
    // The child is created without WS_VISIBLE, so it adds no activation and no change of focus
    // between its WM_CREATE and its WM_DESTROY.
    std::vector<Seen> expected{{window, WM_CREATE, 0},  {window, WM_ACTIVATE, WA_ACTIVE}, {window, WM_SETFOCUS, 0},
                               {child, WM_CREATE, 0},   {window, WM_DESTROY, 0},          {child, WM_DESTROY, 0}};
    EXPECT_EQ(g_seen, expected) << Describe(g_seen, {window, child});

    // Refused by its WM_CREATE: nothing follows.
    g_seen.clear();
    g_createResult = -1;
    EXPECT_EQ(CreateWindowExW(0, u"Program", NULL, 0, 0, 0, 4, 4, NULL, NULL, program, NULL), nullptr);
    // One entry where a refused Recorder window leaves three: neither WM_NCCREATE before it nor
    // WM_NCDESTROY after.
    ASSERT_EQ(g_seen.size(), 1u) << Describe(g_seen, {});
    EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_CREATE));
}

TEST_F(WindowSystem, TheLowBitRestoresTheWindowAndBringsItsLastActivePopUpForward)
{
    struct Case {
        const char* name;
        bool lowBit;
        bool hidden;        // the window was hidden before the call
        bool popupGone;     // its pop-up was destroyed before the call
        bool popupInFront;  // else the window itself is active after the call
        bool visibleAfter;
    };
    const Case cases[] = {
        {"with the bit: the pop-up comes forward", true, false, false, true, true},
        {"without: only the window", false, false, false, false, true},
        {"with the bit, hidden: shown again", true, true, false, true, true},
        {"without, hidden: activated but not shown", false, true, false, false, false},
        {"with the bit, pop-up gone: the window", true, false, true, false, true},
    };
    for (const Case& c : cases) {
        // Starts each row on a reset device, so that windows left by the row before cannot be
        // active or be found as a pop-up.
        SetUp();
        HWND window = TopLevel(WS_VISIBLE);
        HWND popup = CreateWindowExW(0, u"Recorder", u"Box", WS_POPUP | WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0,
                                     window, NULL, NULL, NULL);
        // The pop-up is owned by the window and was the last to be active, which is what the low
        // bit later looks for.
        ASSERT_EQ(GetActiveWindow(), popup) << c.name;
        // Another program came to the front meanwhile.
        SetActiveWindow(window);
        // Destroyed only after the window was made active, so the window has a pop-up to remember
        // but none left to bring forward.
        if (c.popupGone)
            DestroyWindow(popup);
        if (c.hidden)
            ShowWindow(window, SW_HIDE);

        // Handles are even, so OR with 1 sets the flag without turning the handle into that of
        // another window.
        const auto bits = reinterpret_cast<ULONG_PTR>(window) | (c.lowBit ? 1 : 0);
        EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(bits))) << c.name;
        EXPECT_EQ(GetActiveWindow(), c.popupInFront ? popup : window) << c.name;
        EXPECT_EQ(GetFocus(), c.popupInFront ? popup : window) << c.name << ": the keys go to the window in front";
        EXPECT_EQ(IsWindowVisible(window) != FALSE, c.visibleAfter) << c.name;
    }
}

TEST_F(WindowSystem, FindWindowNeedsClassAndTitleBothIgnoringCase)
{
    HWND window = TopLevel(WS_VISIBLE, u"Pellworth 0.7");
    HWND child = Child(window, 5);
    SetWindowTextW(child, u"Inner");
    struct Case {
        LPCWSTR className;
        LPCWSTR title;
        bool found;
    };
    // A null class or title matches anything. A title must match in full: a shorter one or one
    // with a trailing space fails, and "Inner" fails because only top-level windows are searched,
    // not children.
    for (Case c : {Case{u"Recorder", u"Pellworth 0.7", true}, Case{u"RECORDER", u"pellworth 0.7", true},
                   Case{u"Recorder", u"Pellworth", false}, Case{u"Recorder", u"Pellworth 0.7 ", false},
                   Case{u"Other", u"Pellworth 0.7", false}, Case{u"Recorder", NULL, true},
                   Case{NULL, u"Pellworth 0.7", true}, Case{u"Recorder", u"Inner", false}}) {
        HWND found = FindWindowW(c.className, c.title);
        // Null is tested first because measuring the length of a null string is undefined. The
        // characters are narrowed one by one, which is enough for the ASCII used here.
        EXPECT_EQ(found, c.found ? window : nullptr)
            << "class " << (c.className ? std::string(c.className, c.className + std::char_traits<char16_t>::length(c.className)) : "(null)")
            << " title " << (c.title ? std::string(c.title, c.title + std::char_traits<char16_t>::length(c.title)) : "(null)");
    }
}

TEST_F(WindowSystem, FindWindowTakesTheClassAtomRegisterClassGave)
{
    HWND window = TopLevel(WS_VISIBLE, u"Pellworth 0.7");
    struct Case {
        const char* name;
        ATOM atom;
        LPCWSTR title;
        HWND found;
    };
    const ATOM unheld = static_cast<ATOM>(recorderAtom_ + 100);
    for (Case c : {Case{"the class's atom and its title", recorderAtom_, u"Pellworth 0.7", window},
                   Case{"the class's atom, any title", recorderAtom_, NULL, window},
                   Case{"the class's atom, another title", recorderAtom_, u"Other", nullptr},
                   Case{"an atom no class holds", unheld, u"Pellworth 0.7", nullptr},
                   Case{"an atom no class holds, any title", unheld, NULL, nullptr}}) {
        // A marker set before each call, so that any write to the last error shows, even when no
        // window is found.
        SetLastError(0xDEADBEEF);
        // The atom travels in the pointer parameter as a small number and not as the address of a
        // string.
        EXPECT_EQ(FindWindowW(reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(c.atom)), c.title), c.found) << c.name << " (atom 0x" << std::hex << c.atom << ")";
        EXPECT_EQ(GetLastError(), 0xDEADBEEFu) << c.name << ": the last error is left alone";
    }
}

TEST_F(WindowSystem, ADefaultTopLevelWindowFillsTheScreenBelowTheTitleLine)
{
    HWND window = TopLevel(WS_VISIBLE);
    RECT client{}, onScreen{};
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_TRUE(GetWindowRect(window, &onScreen));
    const host::ScreenGeometry& screen = host::Phone().screen;
    EXPECT_EQ(client.right, screen.columns);
    // A client rectangle starts at 0, so its bottom is the window's height: all rows but those of
    // the title.
    EXPECT_EQ(client.bottom, screen.rows - screen.titleRows) << "down to the bottom edge, where a soft-key bar lies over it";
    EXPECT_EQ(onScreen.top, screen.titleRows) << "the title line stays above the window";
}

// Waits by moving the virtual clock to the next tick; answers the box after
// three of them.
class TickingEvents : public host::EventSource {
public:
    explicit TickingEvents(host::VirtualClock& clock) : clock_(clock) {}
    // Called when the loop has nothing to handle. Once three ticks are counted it dismisses the
    // box and leaves the clock where it is, so no fourth tick falls due. Without a deadline it
    // returns with no time passed.
    void Wait(std::optional<uint64_t> deadline) override
    {
        if (host::OpenMessageBox() && ticksDuringBox >= 3) {
            host::DismissMessageBox();
            return;
        }
        if (deadline)
            clock_.AdvanceTo(*deadline);
    }
    // Raised by TickCountingProc and read by Wait, which is how the window's ticks decide when the
    // box is answered.
    int ticksDuringBox = 0;

private:
    host::VirtualClock& clock_;
};

// The way from the window procedure, which takes no context of its own, to the test's event
// source. It must be set before a box opens, since the procedure follows it without a check.
TickingEvents* g_events = nullptr;

LRESULT CALLBACK TickCountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Ticks outside a box are not counted, so the total shows that the box's own loop delivered
    // them.
    if (message == WM_TIMER && host::OpenMessageBox()) {
        g_events->ticksDuringBox++;
        EXPECT_FALSE(IsWindowEnabled(hwnd)) << "the owner takes no input while its box is up";
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(WindowSystem, AMessageBoxRunsItsOwnLoopAndStillDeliversTheOwnersTicks)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TickCountingProc;
    windowClass.lpszClassName = u"Ticker";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND owner = CreateWindowExW(0, u"Ticker", u"Owner", WS_VISIBLE, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, NULL, NULL,
                                 NULL, NULL);
    // With the clock moved from deadline to deadline, the ticks come one period of 60000 ms apart,
    // and three of them end the box.
    SetTimer(owner, 1, 60000, NULL);
    TickingEvents events(*clock_);
    g_events = &events;
    // The phone is given the address of a local object, so it is set back to null before the test
    // returns.
    host::Phone().SetEvents(&events);

    std::u16string seenCaption;
    // The observer writes into a local variable by reference and is therefore taken away again
    // once the box has closed.
    host::SetMessageBoxObserver([&](const host::MessageBoxInfo& info) { seenCaption = info.caption; });
    // This call returns only after the box is dismissed from within Wait; a loop that held back
    // the owner's ticks would never reach three.
    EXPECT_EQ(MessageBoxW(owner, u"Text", u"Caption", MB_ICONERROR), IDOK);
    host::SetMessageBoxObserver(nullptr);

    EXPECT_EQ(events.ticksDuringBox, 3);
    EXPECT_EQ(seenCaption, u"Caption");
    // The owner was disabled while the box was up, and it must be usable again once the call has
    // returned.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(host::OpenMessageBox(), nullptr);
    host::Phone().SetEvents(nullptr);
    g_events = nullptr;
}

}  // namespace

// What a user at the desktop does to a program: types on the keyboard,
// clicks, and puts another window in front. Input goes where the system
// sends it (the focus of the foreground window's thread, the window under
// the pointer), not to a window of our choosing.
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

// The windows that the thread owning the window has active and focused, as
// the system sees them (GetGUIThreadInfo); nullopt if it cannot be asked.
struct ThreadFocus {
    HWND active = nullptr;
    HWND focus = nullptr;
};
std::optional<ThreadFocus> FocusOfThreadOf(HWND window);

// Types the text as key presses (SendInput, one Unicode key down and up a
// character). Returns the number of events the system took.
UINT TypeText(std::wstring_view text);

// Presses and releases the key (SendInput, by its virtual-key code). Returns
// the number of events the system took.
UINT PressKey(WORD virtualKey);

// Clicks the left mouse button at the point on the screen (SendInput: the
// pointer moves there, then the button goes down and up). Returns the
// number of events the system took.
UINT ClickAt(POINT point);

// A plain top-level window of the driver's own, to take the foreground from
// the program. Its messages are handled whenever the driver waits.
class StandInWindow {
public:
    StandInWindow();
    StandInWindow(const StandInWindow&) = delete;
    StandInWindow& operator=(const StandInWindow&) = delete;
    ~StandInWindow();

    HWND Handle() const { return window_; }

private:
    HWND window_ = nullptr;
};

// Handles whatever messages the driver's own windows have waiting.
void PumpMessages();

#include "user_input.h"

#include <vector>

std::optional<ThreadFocus> FocusOfThreadOf(HWND window)
{
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Thread 0 must be stopped here: GetGUIThreadInfo would take it to mean the foreground thread
    // and answer for another window.
    if (thread == 0 || !GetGUIThreadInfo(thread, &info))
        return std::nullopt;
    return ThreadFocus{info.hwndActive, info.hwndFocus};
}

UINT TypeText(std::wstring_view text)
{
    std::vector<INPUT> events;
    for (wchar_t unit : text) {
        for (DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT event{};
            event.type = INPUT_KEYBOARD;
            // With KEYEVENTF_UNICODE the scan code field carries the character itself, whatever
            // the keyboard layout. "ab" becomes four events: a down, a up, b down, b up.
            event.ki.wScan = unit;
            event.ki.dwFlags = KEYEVENTF_UNICODE | up;
            events.push_back(event);
        }
    }
    if (events.empty())
        return 0;
    return SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

UINT PressKey(WORD virtualKey)
{
    INPUT events[2]{};
    for (INPUT& event : events) {
        event.type = INPUT_KEYBOARD;
        event.ki.wVk = virtualKey;
        event.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
    }
    events[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, events, sizeof(INPUT));
}

UINT ClickAt(POINT point)
{
    // Absolute positions run from 0 to 65535 across the primary screen.
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 1 || height <= 1)
        return 0;
    INPUT events[3]{};
    for (INPUT& event : events) {
        event.type = INPUT_MOUSE;
        // Dividing by width - 1 puts the last pixel at the far end: on a 1920 wide screen x = 0
        // gives 0 and x = 1919 gives 65535. This is also why a width of 1 is turned away above.
        event.mi.dx = MulDiv(point.x, 65535, width - 1);
        event.mi.dy = MulDiv(point.y, 65535, height - 1);
    }
    events[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    events[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    events[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    return SendInput(3, events, sizeof(INPUT));
}

namespace {

constexpr wchar_t kStandInClass[] = L"PellworthTestStandIn";

bool RegisterStandInClass()
{
    // The static runs the registration once per process, since registering the same class name
    // again would fail.
    static const bool registered = [] {
        WNDCLASSW standIn{};
        standIn.lpfnWndProc = DefWindowProcW;
        standIn.hInstance = GetModuleHandleW(nullptr);
        standIn.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        standIn.lpszClassName = kStandInClass;
        return RegisterClassW(&standIn) != 0;
    }();
    return registered;
}

}  // namespace

StandInWindow::StandInWindow()
{
    if (RegisterStandInClass())
        window_ = CreateWindowExW(0, kStandInClass, L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300,
                                  200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    PumpMessages();
}

StandInWindow::~StandInWindow()
{
    if (window_)
        DestroyWindow(window_);
    PumpMessages();
}

void PumpMessages()
{
    MSG message;
    // PeekMessageW does not wait, so this returns as soon as the queue is empty.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

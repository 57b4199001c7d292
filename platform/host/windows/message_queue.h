// The thread's message queue and its timers. Posted messages come first, in
// order; then the quit message once nothing else is posted; then the input
// from the keyboard, in order; then the timers that are due, one WM_TIMER
// each however many periods went by. Input waits behind what is posted, as
// on the device, so the character that TranslateMessage posts for a key is
// handled before the next key. A change to the device made from its own keys
// (the simulated battery's) waits in line with the input too, and is made
// once the program has taken every key before it and what they posted.
#pragma once

#include "device.h"
#include "host/base/call_record.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace host {

// A key as the keyboard driver reports it: wParam VK_PACKET with the UTF-16
// unit in the high word of lParam means "this character", as Unicode input
// arrives on Win32; TranslateMessage turns it into WM_CHAR.
constexpr UINT VK_PACKET = 0xE7;

class MessageQueue {
public:
    void Post(const MSG& message) { posted_.push_back(message); }
    void PostInput(const MSG& message) { input_.push_back(Input{message, {}}); }
    // `change`, made when the queue reaches it behind the input before it.
    void PostInputChange(std::function<void()> change) { input_.push_back(Input{MSG{}, std::move(change)}); }
    void PostQuit(int exitCode);

    UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    bool KillTimer(HWND window, UINT_PTR id);
    void KillTimersOf(HWND window);

    // Takes (or, with remove false, looks at) the next message that matches
    // the filter; false if there is none right now.
    bool Peek(MSG& message, HWND filter, UINT first, UINT last, bool remove);
    // The device time at which the next timer falls due, if any timer runs.
    std::optional<uint64_t> NextTimerDue() const;
    // Nothing posted, no quit pending and no timer due: the program is idle.
    bool Idle();

private:
    struct Timer {
        HWND window;
        UINT_PTR id;
        uint64_t periodMs;
        uint64_t nextDueMs;
        TIMERPROC proc;
        bool pending = false;
    };
    // A key, or (with `change` set) a change to the device in line with them.
    struct Input {
        MSG message;
        std::function<void()> change;
    };
    void MarkDueTimers();
    void MakeChangesDue();

    std::deque<MSG> posted_;
    std::deque<Input> input_;
    std::vector<Timer> timers_;
    bool quitPending_ = false;
    int quitCode_ = 0;
    UINT_PTR nextThreadTimerId_ = 1;
};

MessageQueue& Queue();
void ResetQueue();

// For DestroyWindow: a window's timers die with it.
void KillTimersOf(HWND window);

// lParam as the call record keeps it: the text for messages that carry one.
MessageParameter RecordedLParam(UINT message, LPARAM lParam);

// Keyboard input from the device's keys, posted to the window with the focus.
void PostKeyDown(UINT virtualKey);
void PostCharacter(char16_t unit);
// A key posted as input to a given window (a soft key to its bar), in line
// with the keys before it.
void PostKeyDownTo(HWND window, UINT virtualKey);
// A change to the device (a key of the simulated battery), made in line
// with the keys posted before it.
void PostInputChange(std::function<void()> change);

}  // namespace host

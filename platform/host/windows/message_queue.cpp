// SendMessageW, PostMessageW, GetMessageW, PeekMessageW, TranslateMessage,
// DispatchMessageW, PostQuitMessage and the timers, over the host's one message queue.
#include "host/windows/message_queue.h"

#include "host/base/call_record.h"
#include "host/base/phone.h"
#include "host/windows/window_manager.h"

#include <algorithm>

namespace host {

namespace {
// Made by the first Queue() call and owned here until ResetQueue.
MessageQueue* g_queue = nullptr;

// Win32 clamps a timer period to at least 10 ms and at most 0x7FFFFFFF.
constexpr uint64_t kMinimumTimerMs = 10;
constexpr uint64_t kMaximumTimerMs = 0x7FFFFFFF;

// A window filter takes in the window's descendants too. The message range includes both ends, so
// equal bounds pick out one message, while 0 and 0 let every message through.
bool Matches(const MSG& message, HWND filter, UINT first, UINT last)
{
    if (filter && message.hwnd != filter && !Windows().IsDescendant(message.hwnd, filter))
        return false;
    if (first == 0 && last == 0)
        return true;
    return message.message >= first && message.message <= last;
}

uint64_t Now() { return Phone().Clock().NowMs(); }
}  // namespace

MessageQueue& Queue()
{
    if (!g_queue)
        g_queue = new MessageQueue();
    return *g_queue;
}

// Posted messages, input, timers and a quit not yet read all go with the old queue, and the next
// Queue() call starts an empty one. A reference taken from Queue() before this must not be used
// after it.
void ResetQueue()
{
    delete g_queue;
    g_queue = nullptr;
}

void KillTimersOf(HWND window) { Queue().KillTimersOf(window); }

// Only noted, so that messages already posted are read first: Peek makes the WM_QUIT from it. A
// second call before that replaces the exit code.
void MessageQueue::PostQuit(int exitCode)
{
    quitPending_ = true;
    quitCode_ = exitCode;
}

UINT_PTR MessageQueue::SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    // Without a window the caller's id is ignored and a new one given, so setting such a timer
    // again adds another instead of restarting the first.
    if (!window)
        id = nextThreadTimerId_++;
    // An elapse of 0 becomes 10 ms. The lower bound also keeps the period from being zero, which
    // MarkDueTimers divides by.
    uint64_t period = std::clamp<uint64_t>(elapseMs, kMinimumTimerMs, kMaximumTimerMs);
    Timer timer{window, id, period, Now() + period, proc};
    // Window and id together name a timer: the same id on two windows makes two timers.
    auto existing = std::find_if(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.window == window && t.id == id; });
    if (existing != timers_.end())
        *existing = timer;  // setting it again restarts it
    else
        timers_.push_back(timer);
    // Win32 gives 1 for a window's timer set with id 0.
    return id == 0 ? 1 : id;
}

// A tick not yet read is only a flag in the timer's entry, so it goes with the entry.
bool MessageQueue::KillTimer(HWND window, UINT_PTR id)
{
    return std::erase_if(timers_, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

void MessageQueue::KillTimersOf(HWND window)
{
    std::erase_if(timers_, [&](const Timer& t) { return t.window == window; });
    // Peek makes a timer's tick on the spot and does not queue it; what this removes are WM_TIMER
    // messages that were posted, as PostMessageW can do.
    std::erase_if(posted_, [&](const MSG& m) { return m.hwnd == window && m.message == WM_TIMER; });
}

void MessageQueue::MarkDueTimers()
{
    uint64_t now = Now();
    for (Timer& timer : timers_) {
        if (now < timer.nextDueMs)
            continue;
        // A flag and not a count, so a tick still unread takes in those that fall due after it.
        timer.pending = true;
        // Periods missed while the program was busy fold into this one tick.
        uint64_t missed = (now - timer.nextDueMs) / timer.periodMs + 1;
        // Moves to the first due time after now, in step with the old ones. With a period of 100,
        // due at 1000 and now 1350, `missed` is 350 / 100 + 1 = 4 and the next is due at 1400; at
        // exactly 1000 it is 1, giving 1100.
        timer.nextDueMs += missed * timer.periodMs;
    }
}

// Looks at posted messages, then the quit, then input, then timers, and answers with the first
// match. Even with `remove` false it is no mere look: it can run input changes that are due and
// move timers' due times on.
bool MessageQueue::Peek(MSG& message, HWND filter, UINT first, UINT last, bool remove)
{
    auto found = std::find_if(posted_.begin(), posted_.end(),
                              [&](const MSG& m) { return Matches(m, filter, first, last); });
    if (found != posted_.end()) {
        message = *found;
        if (remove)
            posted_.erase(found);
        return true;
    }
    // The window filter is not asked, so a loop reading for one window ends as well. A message
    // range that leaves out WM_QUIT keeps the quit pending for a later call.
    if (quitPending_ && (first == 0 && last == 0 ? true : (WM_QUIT >= first && WM_QUIT <= last))) {
        message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, static_cast<DWORD>(Now()), {}};
        if (remove)
            quitPending_ = false;
        return true;
    }
    MakeChangesDue();
    // A change still held back, by a posted message that the filter passed over, has no message to
    // give and is stepped over.
    auto key = std::find_if(input_.begin(), input_.end(),
                            [&](const Input& in) { return !in.change && Matches(in.message, filter, first, last); });
    if (key != input_.end()) {
        message = key->message;
        if (remove)
            input_.erase(key);
        return true;
    }
    // Reached only when nothing else matches, so ticks wait while there are messages or keys to
    // read.
    MarkDueTimers();
    for (Timer& timer : timers_) {
        if (!timer.pending)
            continue;
        // The callback travels in lParam, where DispatchMessageW finds it, and the time is that of
        // the reading, not the moment the timer fell due.
        MSG tick{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), static_cast<DWORD>(Now()), {}};
        if (!Matches(tick, filter, first, last))
            continue;
        message = tick;
        if (remove)
            timer.pending = false;
        return true;
    }
    return false;
}

void MessageQueue::MakeChangesDue()
{
    // Made only once nothing is posted: the keys before a change, and what
    // they posted, have all been handled.
    while (posted_.empty() && !input_.empty() && input_.front().change) {
        // Taken out of the queue before it is called, since the change may add input or read
        // messages itself and must not find itself at the front again.
        std::function<void()> change = std::move(input_.front().change);
        input_.pop_front();
        change();
    }
}

// Nullopt without timers, which GetMessageW hands on as a wait with no deadline. MarkDueTimers has
// moved the due times past now, so a tick that a filter holds back does not end the next wait at
// once.
std::optional<uint64_t> MessageQueue::NextTimerDue() const
{
    std::optional<uint64_t> next;
    for (const Timer& timer : timers_)
        if (!next || timer.nextDueMs < *next)
            next = timer.nextDueMs;
    return next;
}

// Peeks with no filter and removes nothing, so a pending quit or an unread tick also counts as not
// idle.
bool MessageQueue::Idle()
{
    MSG message;
    return !Peek(message, nullptr, 0, 0, false);
}

namespace {

// A key for a window that is gone is dropped. With no window at all it is still queued, and
// GetMessageW returns it, but DispatchMessageW has nowhere to send it.
void PostKey(HWND window, WPARAM key, LPARAM flags)
{
    if (window && !Windows().Find(window))
        return;
    Queue().PostInput(MSG{window, WM_KEYDOWN, key, flags, GetTickCount(), {}});
}

}  // namespace

void PostKeyDown(UINT virtualKey) { PostKey(Windows().focus, virtualKey, 1); }

void PostCharacter(char16_t unit)
{
    // The unit goes in the high word and a repeat count of 1 in the low: u'A' (0x41) gives
    // 0x00410001, from which TranslateMessage takes 0x41 back. A character outside the BMP needs
    // two calls, one for each surrogate.
    PostKey(Windows().focus, VK_PACKET, static_cast<LPARAM>((static_cast<ULONG_PTR>(unit) << 16) | 1));
}

void PostKeyDownTo(HWND window, UINT virtualKey) { PostKey(window, virtualKey, 1); }

void PostInputChange(std::function<void()> change) { Queue().PostInputChange(std::move(change)); }

MessageParameter RecordedLParam(UINT message, LPARAM lParam)
{
    // The texts that go into a window are kept as texts.
    if ((message == WM_SETTEXT || message == EM_REPLACESEL) && lParam)
        return MessageParameter{reinterpret_cast<const char16_t*>(lParam), lParam};
    return MessageParameter{nullptr, lParam};
}

}  // namespace host

namespace {
LRESULT ServeSendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // Sent, not queued: the window procedure runs now, on this thread.
    host::Window* window = host::Windows().Find(hWnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The program's own window procedure is the program's code again: its
    // calls and the message itself go in the record.
    if (window->windowClass->instance) {
        // Has to live until the procedure returns, so that calls made inside it fall within its
        // scope.
        host::ProgramCode program(hWnd, Msg, wParam, lParam);
        return window->windowClass->proc(hWnd, Msg, wParam, lParam);
    }
    return window->windowClass->proc(hWnd, Msg, wParam, lParam);
}
}  // namespace

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    host::ApiCall call("SendMessageW", hWnd, Msg, wParam, host::RecordedLParam(Msg, lParam));
    return call.Returns(ServeSendMessageW(hWnd, Msg, wParam, lParam));
}

namespace {
BOOL ServePostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    // A null window is allowed and queues a message that belongs to no window.
    if (hWnd && !host::Windows().Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    host::Queue().Post(MSG{hWnd, Msg, wParam, lParam, GetTickCount(), {}});
    return TRUE;
}
}  // namespace

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    host::ApiCall call("PostMessageW", hWnd, Msg, wParam, host::RecordedLParam(Msg, lParam));
    return call.Returns(ServePostMessageW(hWnd, Msg, wParam, lParam));
}

void WINAPI PostQuitMessage(int nExitCode)
{
    host::ApiCall call("PostQuitMessage", nExitCode);
    host::Queue().PostQuit(nExitCode);
}

namespace {
BOOL ServePeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    if (!lpMsg)
        return FALSE;
    // Unlike GetMessageW this does not wait for events, and it answers TRUE for WM_QUIT too.
    return host::Queue().Peek(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}
}  // namespace

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    host::ApiCall call("PeekMessageW", lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
    return call.Returns(ServePeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg));
}

namespace {
BOOL ServeGetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    // The device answers 0 for a bad message pointer, -1 for a bad window.
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hWnd && !host::Windows().Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    host::MessageQueue& queue = host::Queue();
    // A wait may end with nothing for this filter, so the queue is looked at again after each one,
    // and the deadline is worked out anew from the timers as they then stand.
    while (!queue.Peek(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, true)) {
        host::EventSource* events = host::Phone().Events();
        if (!events) {
            // Nothing can ever arrive: end the loop rather than hang.
            *lpMsg = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), {}};
            return FALSE;
        }
        events->Wait(queue.NextTimerDue());
    }
    // Any WM_QUIT ends the loop, one sent through PostMessageW included.
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}
}  // namespace

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    host::ApiCall call("GetMessageW", lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
    return call.Returns(ServeGetMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax));
}

namespace {
BOOL ServeTranslateMessage(const MSG* lpMsg)
{
    if (!lpMsg || lpMsg->message != WM_KEYDOWN)
        return FALSE;
    WPARAM character = 0;
    switch (lpMsg->wParam) {
    case host::VK_PACKET:
        character = HIWORD(lpMsg->lParam);
        break;
    case VK_RETURN:
        character = u'\r';
        break;
    case VK_BACK:
        character = u'\b';
        break;
    case VK_TAB:
        character = u'\t';
        break;
    case VK_ESCAPE:
        character = 0x1B;
        break;
    default:
        return FALSE;
    }
    // Posted messages are read before input, so the WM_CHAR comes ahead of the next key and typed
    // text keeps its order. It goes to the key's own window, even if the focus has moved since.
    host::Queue().Post(MSG{lpMsg->hwnd, WM_CHAR, character, lpMsg->lParam, lpMsg->time, lpMsg->pt});
    return TRUE;
}
}  // namespace

BOOL WINAPI TranslateMessage(const MSG* lpMsg)
{
    host::ApiCall call("TranslateMessage", lpMsg);
    return call.Returns(ServeTranslateMessage(lpMsg));
}

namespace {
LRESULT ServeDispatchMessageW(const MSG* lpMsg)
{
    if (!lpMsg)
        return 0;
    // A message left for a window that is gone is dropped (the device does not
    // flush the queue when a window is destroyed).
    if (lpMsg->hwnd && !host::Windows().Find(lpMsg->hwnd))
        return 0;
    // A tick of a timer set with a callback goes to the callback, a thread
    // timer's (set with no window) included.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        host::ProgramCode program(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->lParam);
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
        return 0;
    }
    // Comes after the timer case, since a thread timer's tick has no window either.
    if (!lpMsg->hwnd)
        return 0;
    return SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}
}  // namespace

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg)
{
    host::ApiCall call("DispatchMessageW", lpMsg);
    return call.Returns(ServeDispatchMessageW(lpMsg));
}

namespace {
UINT_PTR ServeSetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    if (hWnd && !host::Windows().Find(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Zero is kept for failure: a window's timer set with id 0 answers 1.
    return host::Queue().SetTimer(hWnd, nIDEvent, uElapse, lpTimerFunc);
}
}  // namespace

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc)
{
    host::ApiCall call("SetTimer", hWnd, nIDEvent, uElapse, lpTimerFunc);
    return call.Returns(ServeSetTimer(hWnd, nIDEvent, uElapse, lpTimerFunc));
}

namespace {
BOOL ServeKillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    if (!host::Queue().KillTimer(hWnd, uIDEvent)) {
        // Tells a window that does not exist from a timer that does not; with no window given it
        // is the latter.
        SetLastError(hWnd && !host::Windows().Find(hWnd) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
}  // namespace

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    host::ApiCall call("KillTimer", hWnd, uIDEvent);
    return call.Returns(ServeKillTimer(hWnd, uIDEvent));
}

// Cut to 32 bits, so it wraps to 0 after about 49.7 days; the timers count on the clock's full 64
// bits and do not wrap with it.
DWORD WINAPI GetTickCount() { return static_cast<DWORD>(host::Phone().Clock().NowMs()); }

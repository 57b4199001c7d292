// The one door through which a front-end meets the phone. A front-end (the
// terminal, a script, a status bar, an unseen run) sends the phone its input
// here and reads here what the phone shows; it sees neither the windows nor
// the controls behind it, so a change to them is no change to a front-end.
// Modelled on an emulator's console, whose user interfaces send input and
// take the screen's damaged rectangles through one small interface.
#pragma once

#include "device.h"
#include "host/base/event_source.h"
#include "host/text/cell_canvas.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class KernelWait;
class MonotonicClock;

namespace console {

// ---- In: what the person (or the script) does to the phone.

// One of the phone's soft keys (0 left, 1 right), pressed.
void PressSoftKey(int index);
// A key of the keyboard (VK_RETURN, VK_LEFT, ...), pressed.
void PressKey(UINT virtualKey);
// Text typed, a character at a time (one beyond the 16-bit range as its two
// surrogate units, as the keyboard delivers it).
void Type(char32_t character);
void Type(std::u16string_view units);
// A change to the device the person makes with its own keys (the simulated
// battery's), made in line with the keys pressed before it: once the
// program has handled them, as a key would be.
void ChangeInLine(std::function<void()> change);
// The system asks the main window to close (Esc, a script's end, a lost
// terminal or status bar).
void Close();
// The device ends a program that did not close when asked: the next
// GetMessageW of its message loop answers WM_QUIT, so that its WinMain
// returns as any that ends does, and nothing unwinds through it.
void EndProgram();

// ---- Time passing: the one kernel wait, and the program's timers.

// What a watched descriptor wakes the wait for: becoming readable (a
// terminal's input), or only its other end going away (an output).
enum class Watch { Readable, HangUp };
// Sleeps until a stop signal, another copy's request, one of `watched` ready
// as `watch` says, `writable` having room to write (-1: none), or the
// timeout (none: no limit); the descriptors that are ready come back for
// the caller to handle.
std::vector<int> Wait(KernelWait& kernel, std::optional<std::chrono::microseconds> timeout,
                      std::span<const int> watched = {}, Watch watch = Watch::Readable, int writable = -1);
// A stop signal has been taken in: the program is ending.
bool Ending(const KernelWait& kernel);
// Real time until the device clock reaches the deadline (none: no limit).
std::optional<std::chrono::microseconds> RealTimeUntil(const MonotonicClock& clock,
                                                       std::optional<uint64_t> deadlineMs);
// Whether the program has nothing queued to do; when its next timer is due.
bool ProgramIdle();
std::optional<uint64_t> NextTimerDue();

// The device waiting in real time, on the kernel wait, until the program's
// next timer (the run nobody sees).
class RealTimeEvents final : public EventSource {
public:
    RealTimeEvents(KernelWait& kernel, const MonotonicClock& clock) : kernel_(kernel), clock_(clock) {}
    void Wait(std::optional<uint64_t> deadlineMs) override;

private:
    KernelWait& kernel_;
    const MonotonicClock& clock_;
};

// ---- Out: what the phone shows.

// A message box as the person sees it.
struct MessageBoxShown {
    std::u16string caption;
    std::u16string text;
    const char* icon = nullptr;  // "error", "warning", "info", "question", or null for none
};
// The box on top, if one is open.
std::optional<MessageBoxShown> OpenMessageBox();
// Dismisses the open box as its OK button would.
void DismissMessageBox();
// Told of each box as it opens, before its loop runs; null: nobody.
void WatchMessageBoxes(std::function<void(const MessageBoxShown&)> watcher);

// The report view's text into `text`, which keeps its storage; false (and
// `text` empty) while there is no view.
bool ReadReportView(std::u16string& text);

// How many times a window of this copy has come to the front, and how many
// of those another start asked for (bringing this copy forward).
uint64_t Activations();
uint64_t RemoteActivationCount();

// The phone's screen as it stands now, at the device's size, painted where
// its windows were invalidated (valid until the next call); one span a row,
// the cells painted otherwise since the front-end last presented them; and the
// front-end's word that it has presented every row as it stands.
const CellPicture& Screen(bool unicode);
const std::vector<CellSpan>& DamagedRows();
void ScreenPresented();

}  // namespace console

}  // namespace host

// The one place where the host device sleeps in real time: a single poll()
// on the stop signals, the requests of other copies and whatever else the
// caller watches (the terminal). Nothing wakes the process but these and
// the caller's own timeout.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace host {

class KernelWait {
public:
    // Takes the stop signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPWR, and
    // those a run ends by: SIGUSR2, SIGALRM, ...; see stop_signals.h) away from
    // their default action and into the device's descriptor for them; each
    // asks the main window to close. One that came while they were held
    // (HoldStopSignals) is taken in at the first wait.
    KernelWait();
    // Puts back the signal mask that was there before (unless the process
    // holds the stop signals for its life, when the mask never changed).
    ~KernelWait();
    KernelWait(const KernelWait&) = delete;
    KernelWait& operator=(const KernelWait&) = delete;

    // What a watched descriptor wakes the wait for: becoming readable (a
    // terminal's input), or only its other end going away (an output, whose
    // reader may also write to it, or shut down its own writing, without
    // waking the wait over and over).
    enum class Watch { Readable, HangUp };

    // Sleeps until a signal, a request from another copy, one of `watched`
    // becoming ready as `watch` says, `writable` having room to write (a
    // terminal that held the program's output back; -1: none), or the
    // timeout (none: no limit). Signals and requests are handled here; the
    // descriptors that are ready are returned for the caller to handle. A
    // wait that ends with nothing ready allocates nothing while `watched`
    // holds at most kInlineWatched.
    static constexpr std::size_t kInlineWatched = 4;
    std::vector<int> Wait(std::optional<std::chrono::microseconds> timeout, std::span<const int> watched = {},
                          Watch watch = Watch::Readable, int writable = -1);

    // From now on SIGUSR1 is taken in here too, and calls `refresh` (the
    // Refresh key, in a run a person sees); signals that come together are
    // one call. The start-up holds SIGUSR1 from the first, so none that
    // comes before is lost or kills.
    void TakeRefreshSignal(std::function<void()> refresh);

    // A stop signal has been taken in: the main window was asked to close,
    // and the program is ending.
    bool StopTaken() const { return stopTaken_; }

private:
    void HandleSignals();
    // The same where their descriptor could not be made: the pending ones.
    void HandlePendingSignals();
    void TakeStop(int signal);
    void HandleRefreshSignals();
    // The same where their descriptor could not be made: the pending ones.
    void HandlePendingRefreshSignals();

    int signalFd_ = -1;
    int refreshFd_ = -1;
    std::function<void()> refresh_;
    sigset_t previousMask_{};
    bool restoreMask_ = false;
    bool stopTaken_ = false;
};

// Holds SIGUSR1 back from its default action (ending the process) from now
// on, for the process's life: the start-up calls it first, before it knows
// what kind of run this is.
void HoldRefreshSignal();

// The window that the system asks to close: the oldest top-level window that
// no other window owns.
void AskMainWindowToClose();

}  // namespace host

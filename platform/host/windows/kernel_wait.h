// The one place where the host device sleeps in real time: a single poll()
// on the stop signals, the requests of other copies and whatever else the
// caller watches (the terminal). Nothing wakes the process but these and
// the caller's own timeout.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace host {

class KernelWait {
public:
    // Takes SIGTERM, SIGINT and SIGHUP away from their default handlers and
    // into a descriptor; each asks the main window to close. One that came
    // while they were held (HoldStopSignals) is taken in at the first wait.
    KernelWait();
    // Puts back the signal mask that was there before.
    ~KernelWait();
    KernelWait(const KernelWait&) = delete;
    KernelWait& operator=(const KernelWait&) = delete;

    // Sleeps until a signal, a request from another copy, one of `watched`
    // becoming readable, or the timeout (none: no limit). Signals and
    // requests are handled here; the watched descriptors that are readable are
    // returned for the caller to handle. A wait that ends with nothing ready
    // allocates nothing while `watched` holds at most kInlineWatched.
    static constexpr std::size_t kInlineWatched = 4;
    std::vector<int> Wait(std::optional<std::chrono::milliseconds> timeout, std::span<const int> watched = {});

    // How many stop signals have arrived so far.
    int StopRequests() const { return stopRequests_; }

private:
    void HandleSignals();

    int signalFd_ = -1;
    int stopRequests_ = 0;
    sigset_t previousMask_{};
};

// Holds SIGTERM, SIGINT and SIGHUP back from their default action from now
// on: the start-up code calls it first, so that a stop signal that comes
// before the kernel wait exists waits for it instead of killing the process.
void HoldStopSignals();

// The window that the system asks to close: the oldest top-level window that
// no other window owns.
void AskMainWindowToClose();

}  // namespace host

// The signals that stop the device: SIGTERM, SIGINT, SIGHUP, SIGQUIT
// (Ctrl-\ at a terminal) and SIGPWR (the power failing, as init tells of
// it); and those no run takes whose default action would end the process
// where it stands (SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU,
// SIGXFSZ, SIGSTKFLT), which stop it in the same order and then end it by
// the signal itself, so that whoever sent it sees it. They are held back
// from their default action for the whole run and taken through one
// descriptor, so that every wait in the kernel, whatever else it waits for,
// also wakes for a stop: the kernel wait between messages takes them in and
// closes the main window; a read or a write that must wait gives up instead
// of blocking.
//
// One that the process was started ignoring (nohup ignores SIGHUP, a shell
// without job control SIGINT and SIGQUIT for a job in the background) is no
// stop: held, the kernel still queues it, so it is taken in and dropped.
#pragma once

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <optional>

namespace host {

// Held for the life of the process, watched by every wait, taken in by the
// kernel wait.
sigset_t HeldStopSignals();
// The same without SIGALRM, which the start's wait for its lock takes for
// its own timer (it lets these in meanwhile, and keeps SIGALRM for itself).
sigset_t StopSignals();

// Whether `signal` is one of those a run, once ended in order, ends by.
bool EndsBySignal(int signal);
// A stop signal taken in (the first of those a run ends by is kept).
void NoteStopTaken(int signal);
// At the very end, everything put back: where a signal a run ends by was
// taken in (or seen pending by StopSignalPending), the process ends by it,
// with its default action and no core image; otherwise it returns.
void EndBySignalTaken();

// Holds them from now on: the start-up code calls it first, so that a stop
// signal that comes before anything waits for them is kept for that wait
// instead of killing the process.
void HoldStopSignals();
// Whether HoldStopSignals was called: then nothing need hold them again, or
// put back a mask without them.
bool StopSignalsHeldForLife();

// Whether a stop signal is pending, asked of the kernel without the
// descriptor below (true too when the kernel cannot tell). Pending ones that
// are ignored are dropped on the way.
bool StopSignalPending();

// Whether the process was started ignoring `signal`: its action is to ignore
// it (the device never sets that action itself).
bool StopSignalIgnored(int signal);

// Readable while a stop signal is pending; made at the first call and kept
// for the life of the process. Only the kernel wait reads it; everyone else
// polls it, asks StopSignalPending whether what came is a stop, and leaves
// the signal for that wait to take in. -1 where it could not be made (no
// descriptor left under the process's limit): then the waits go through
// PollWatchingStops.
int StopSignalFd();

// poll() for the waits that watch the stop signals. With the descriptor
// above, poll itself; without it, a stop signal ends the wait too (it
// returns -1 with EINTR), and is left pending, so that the caller asks
// StopSignalPending and the kernel wait takes it in as it would have.
int PollWatchingStops(pollfd* fds, nfds_t count, int timeoutMs);
// The same to the nanosecond (null: no limit), for the device's timers,
// which at the top speed are due more often than once a millisecond; held
// signals in `alsoLetIn` (those whose own descriptor could not be made)
// end it in the same way, and are left pending for the caller.
int PollWatchingStops(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* alsoLetIn = nullptr);

// Waits in the kernel until `fd` is ready for `events` (POLLIN or POLLOUT)
// or a stop signal is pending. True once `fd` is ready (it wins when both
// are); false for a stop. A descriptor that is in error or hung up counts as
// ready, so that the read or write that follows says why.
bool WaitReadyOrStopped(int fd, short events);

// The same wait, given up at `deadline` (none: no limit).
enum class Readiness { Ready, Stopped, TimedOut };
Readiness WaitReadyOrStoppedUntil(int fd, short events,
                                  std::optional<std::chrono::steady_clock::time_point> deadline);

}  // namespace host

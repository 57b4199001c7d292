// The registry of running copies: a private per-user folder in which each
// copy publishes its top-level windows, so that a copy starting later can
// find them and ask their copy to bring one to the front.
//
// Liveness is left to the kernel: every entry file is held under an
// exclusive flock for as long as its window is published, and every copy's
// request channel is a datagram socket bound in the folder. When a copy
// dies, however it dies, the kernel drops the lock and the socket, so its
// leftovers read as stale (whatever process now has its pid) and the next
// copy that looks removes them.
//
// A request to bring a window to the front carries one end of a pipe, on
// which the copy answers once it has: a copy that dies with the request
// queued closes that end without a word, one that is stopped stays silent.
#pragma once

#include "host/base/file_descriptor.h"
#include "host/base/result.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct RemoteWindow {
    pid_t pid = 0;
    uint64_t handle = 0;     // the window's value in its own process
    uint64_t copyToken = 0;  // which running copy owns it: pids are reused, tokens are not
    bool operator==(const RemoteWindow&) const = default;
};

class InstanceRegistry {
public:
    // Longer names are never published and never found (Win32 class names
    // stop at 256 characters; titles this long are not titles).
    static constexpr size_t kMaxClassNameLength = 256;
    static constexpr size_t kMaxTitleLength = 4096;

    // Creates the folder (mode 0700, not its parents) or checks the one that
    // is there: a real directory, owned by this user, closed to everyone else.
    explicit InstanceRegistry(std::filesystem::path folder);
    ~InstanceRegistry();
    InstanceRegistry(const InstanceRegistry&) = delete;
    InstanceRegistry& operator=(const InstanceRegistry&) = delete;

    // $XDG_RUNTIME_DIR/pellworth when that variable names a private folder of
    // this user, else <temp dir>/pellworth-<uid>.
    static std::filesystem::path DefaultFolder();

    // Class names and titles compare as EqualIgnoringCase compares them
    // (host/text/case_fold.h), as in this process's own windows.

    // Fails when the folder could not be made safe (its message says why),
    // or in a child forked from the process that made the registry: the
    // registry belongs to that process, and a child has to make its own.
    Result<void> Usable() const;
    const std::filesystem::path& Folder() const { return folder_; }

    // What became of a window's publication. Taken: another live copy has
    // a window of the same class and title published (`holder`); two copies
    // never both publish one, however their starts interleave. Failed: it
    // could not be published (a name over the limits, an unusable registry,
    // a full disk; `error` is the errno, where there is one).
    struct PublishOutcome {
        enum class Result { Published, Failed, Taken } result = Result::Failed;
        RemoteWindow holder;
        int error = 0;
        explicit operator bool() const { return result == Result::Published; }
    };

    // Adds the window or updates its names; if it cannot be published, no
    // earlier entry for the handle stays behind. The first window of a class
    // and title in this copy claims that pair, by a link onto one name made
    // from it, which fails while a live copy holds it.
    PublishOutcome Publish(uint64_t handle, std::u16string_view className, std::u16string_view title);
    void Withdraw(uint64_t handle);

    // One copy is kept by one mechanism, the claim (Publish): whatever the
    // starts do, two copies never both publish a window of one class and
    // title. The start lock adds what the claim cannot: starts one at a
    // time, as the phone's shell starts programs, so that a start's own
    // look-up (the program's FindWindow) finds the copy started just before
    // it and the program itself brings it forward (docs/reliability.md).
    // Held from a start's look-up until its first window is published (or
    // the start gives up); an exclusive flock on the folder, which the
    // kernel drops if the copy dies. Waits at most `limit` (through the time
    // seam, host/base/time_source.h) for a start that holds it; false if the
    // lock could not be had in that time, or a stop signal came first (it
    // is left pending).
    bool HoldStartLock(std::chrono::milliseconds limit);
    void ReleaseStartLock();

    // A top-level window of another live copy of this user whose class and
    // title both match; never one of this process's own. Every file of the
    // folder is looked at, however many dead copies left theirs behind, and
    // theirs are removed on the way.
    std::optional<RemoteWindow> Find(std::u16string_view className, std::u16string_view title) const;

    // How a request to bring a window to the front ended. Answered: the copy
    // brought it forward. Gone: the copy ended, or no longer has the window,
    // before it answered. NoAnswer: the copy took no request, or gave no
    // answer, within `patience` (it is stopped, say), or it cannot be
    // reached (`error`). Stopped: a stop signal came first (it is left
    // pending); nothing is asked once one is pending.
    struct HandOver {
        enum class Result { Answered, Gone, NoAnswer, Stopped } result = Result::Gone;
        int error = 0;
        explicit operator bool() const { return result == Result::Answered; }
    };
    static constexpr std::chrono::milliseconds kRequestPatience{5000};

    // What comes forward: the window alone, or in its place the pop-up of
    // its that was active last (its error box, say), as SetForegroundWindow
    // with the handle's low bit set asks on the device.
    enum class ComesForward { Window, LastActivePopup };

    // Asks the window's copy to bring it to the front and waits for its
    // answer, which comes back through a pipe sent with the request. Every
    // wait is in the kernel with the stop signals.
    HandOver RequestActivation(const RemoteWindow& window, ComesForward what = ComesForward::Window,
                               std::chrono::milliseconds patience = kRequestPatience) const;

    // A request taken in; answered "not brought forward" if dropped
    // unanswered.
    class ActivationRequest {
    public:
        ActivationRequest(uint64_t handle, ComesForward what, FileDescriptor reply)
            : handle_(handle), what_(what), reply_(std::move(reply))
        {
        }
        ActivationRequest(ActivationRequest&&) noexcept = default;
        ActivationRequest& operator=(ActivationRequest&&) noexcept = default;
        ~ActivationRequest() { Answer(false); }
        uint64_t Handle() const { return handle_; }
        ComesForward What() const { return what_; }
        void Answer(bool broughtForward);

    private:
        uint64_t handle_;
        ComesForward what_;
        FileDescriptor reply_;
    };

    // Readable when another copy sent a request; -1 without a usable registry.
    int RequestFd() const;
    // Never blocks. The requests for published handles since the last call,
    // oldest first (others are answered "no" at once). Takes a bounded
    // number of requests a call; if more are waiting, RequestFd stays
    // readable.
    std::vector<ActivationRequest> TakeActivationRequests();

private:
    using Fd = FileDescriptor;

    struct PublishedEntry {
        std::string fileName;
        Fd file;  // holds the flock that keeps the entry alive
        std::u16string className;
        std::u16string title;
        std::string claimName;  // the class and title's claim, if this entry holds it
    };

    std::string OpenChannel();
    std::optional<PublishedEntry> WriteEntry(uint64_t handle, std::u16string_view className,
                                             std::u16string_view title, PublishOutcome& outcome);
    // Links the pending entry onto the class and title's claim; empty
    // `claimName` when this copy holds it already. False when another copy
    // holds it (`outcome` says which) or it cannot be linked.
    bool Claim(const std::string& pending, std::u16string_view className, std::u16string_view title,
               std::string& claimName, PublishOutcome& outcome);
    void RemoveFile(const std::string& fileName) const;
    // Whether this is the process that made the registry, not a child forked
    // from it; and whether, besides, the folder was made safe.
    bool InOwner() const;
    bool InUse() const { return problem_.empty() && InOwner(); }
    // Calls `visit` with the name of each file of other copies in the folder
    // until it returns true; one pass, holding no more than one name.
    // (registry_search.cpp, its one user)
    template <typename Visit>
    void ForEachCandidate(Visit visit) const;
    Fd HeldFile(const std::string& fileName) const;
    void RemoveIfUnreachable(const std::string& channelFileName) const;
    // One request and its answer, by `deadline`; `refused` is set when the
    // copy answered "not brought forward".
    HandOver AskOnce(const RemoteWindow& window, ComesForward what, std::chrono::steady_clock::time_point deadline,
                     bool& refused) const;
    std::string SocketPath(std::string_view fileName) const;

    std::filesystem::path folder_;
    std::string problem_;
    pid_t owner_;
    uint64_t forksAtStart_;  // see InOwner
    uint64_t token_;
    uint64_t nextSerial_ = 0;
    bool startLockHeld_ = false;
    Fd directory_;
    Fd channel_;
    std::string channelFileName_;
    std::string socketPrefix_;  // what a socket address puts before a file name of the folder
    std::map<uint64_t, PublishedEntry> published_;
};

}  // namespace host

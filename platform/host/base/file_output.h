// Text written straight to a file descriptor with write(2). The host device
// prints only whole lines and messages, so it needs no stream buffering and
// no locale; leaving iostreams out of the program spares every run their
// start-up.
#pragma once

#include "host/base/result.h"

#include <optional>
#include <string_view>

#include <sys/types.h>

namespace host {

class FileOutput {
public:
    // The descriptor is not owned: the standard ones stay open.
    explicit FileOutput(int fd) noexcept : fd_(fd) {}

    // Writes all of `text`, going on after an interrupted or short write.
    // Where the descriptor has no room (a pipe nobody reads, a terminal
    // stopped with Ctrl-S) it waits for room in the kernel together with
    // the stop signals. Fails as Outcome() then says: with the first failed
    // write's reason and errno (0 if it gave none), or as stopped when a stop
    // signal came while it waited. Once failed, it writes nothing more.
    Result<void> Write(std::string_view text);

    // What became of the writes so far: the first failure, if one came.
    Result<void> Outcome() const;

private:
    // How a write is kept from waiting outside the kernel wait, found at the
    // first write: a file never waits; a pipe is asked to write only what
    // fits (RWF_NOWAIT) and a socket likewise (MSG_DONTWAIT), so that room is
    // waited for only when there is none; anything else (a terminal) is
    // polled for room before each write.
    enum class Room { Unknown, Always, AskThePipe, AskTheSocket, PollFirst };
    // One write of up to `size` bytes that does not wait; -1 with EAGAIN
    // when there was no room.
    ssize_t WriteSome(const char* data, size_t size) noexcept;

    int fd_;
    Room room_ = Room::Unknown;
    std::optional<int> failure_;  // errno of the first failed write
    bool stopped_ = false;
};

// The process's standard output and error.
FileOutput& StandardOutput() noexcept;
FileOutput& StandardError() noexcept;

// A message for the person who started the run, written to standard error
// in one write, so that it stays whole where standard error is shared.
void WriteToStandardError(std::string_view message);

}  // namespace host

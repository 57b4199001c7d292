// A device script's bytes, read whole before anything runs: from a file, a
// pipe or process substitution, or standard input. Whatever stands in the
// way (no such file, a folder, no permission, a read error part-way, more
// than kMaxScriptBytes) comes back as a message naming the script and the
// reason. A read that waits (a FIFO nobody writes to yet, a terminal) waits
// in the kernel with the stop signals, and a stop ends it.
#pragma once

#include <cstddef>
#include <string>
#include <variant>

namespace host {

// The most a script may hold: some 100,000 lines, far more than a session
// plays, and a bound on what a run holds in memory.
inline constexpr std::size_t kMaxScriptBytes = 1 << 20;

struct ScriptFileError {
    std::string message;  // "cannot read the device script NAME: REASON"
};

// A stop signal came while the read waited for the script's bytes.
struct ScriptFileStopped {};

// "-" reads standard input. The text comes without the UTF-8 byte-order
// mark an editor may have put at its start.
std::variant<std::string, ScriptFileError, ScriptFileStopped> ReadScriptFile(const std::string& path);

}  // namespace host

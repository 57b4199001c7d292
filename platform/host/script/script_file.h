// A device script's bytes, read whole before anything runs: from a file, a
// pipe or process substitution, or standard input. Whatever stands in the
// way (no such file, a folder, no permission, a read error part-way, more
// than kMaxScriptBytes) comes back as a failure whose message names the
// script and the reason ("cannot read the device script NAME: REASON"). A
// read that waits (a FIFO nobody writes to yet, a terminal) waits in the
// kernel with the stop signals, and a stop ends it, failed as stopped.
#pragma once

#include "host/base/result.h"

#include <cstddef>
#include <string>

namespace host {

// The most a script may hold: some 100,000 lines, far more than a session
// plays, and a bound on what a run holds in memory.
inline constexpr std::size_t kMaxScriptBytes = 1 << 20;

// "-" reads standard input. The text comes without the UTF-8 byte-order
// mark an editor may have put at its start.
Result<std::string> ReadScriptFile(const std::string& path);

}  // namespace host

// How long a process has waited, ready to run, for a processor (the second
// field of /proc/PID/schedstat): a busy machine's time, not the process's.
// A test that bounds how long a process takes to end adds the time it was
// held back so, so that the bound holds the process to its own delays and
// two busy cores never fail it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>

namespace support {

// Zero once the process is gone, or where the kernel keeps no such count.
inline std::chrono::microseconds HeldBack(pid_t pid)
{
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long running = 0, waiting = 0;
    if (!(schedstat >> running >> waiting))
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(waiting / 1000));
}

}  // namespace support

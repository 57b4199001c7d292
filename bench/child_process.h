// Runs a program as a child process and times it from outside: until its
// first line of output, and until it has ended; with its peak memory.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    std::string startError;  // why the program could not be started; empty if it was
    int exitStatus = -1;     // exit status, or 128 + the signal that ended it
    std::optional<std::chrono::nanoseconds> toFirstLine;  // from start to the first '\n' on standard output
    std::chrono::nanoseconds total{};                     // from start until it was reaped
    long peakResidentKb = 0;                              // the child's ru_maxrss
    std::string output;                                   // all of its standard output
};

// Starts argv[0] (looked up on PATH) with the environment this process has,
// changed by `environment` ("NAME=value" each), standard input and standard
// error on /dev/null; collects standard output until the child ends.
ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// The child's own peak memory: VmHWM of its process as it ends (the kernel
// stops it there for a tracer), in KiB; 0 when it cannot be taken (tracing
// is not allowed). Unlike ru_maxrss, which counts the memory a child had
// before its exec, copied from the process that spawned it, this is the
// program's alone. Output goes to /dev/null.
long PeakResidentAtExitKb(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

}  // namespace bench

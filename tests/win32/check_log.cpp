/*
 * Tallies checks and prints each outcome to stdout as it is recorded.
 */
#include "check_log.h"

#include <cstdio>

bool CheckLog::Record(bool passed, std::string_view name, std::string_view detail)
{
    (passed ? passed_ : failed_)++;
    // A string_view may lack a closing NUL, so %.*s bounds it.
    std::printf("%s - %.*s", passed ? "ok" : "FAIL", static_cast<int>(name.size()), name.data());
    if (!passed && !detail.empty())
        std::printf(": %.*s", static_cast<int>(detail.size()), detail.data());
    std::printf("\n");
    // Flushed, so that this line survives a later crash or hang.
    std::fflush(stdout);
    return passed;
}

void CheckLog::PrintSummary() const
{
    std::printf("%d passed, %d failed\n", passed_, failed_);
    std::fflush(stdout);
}

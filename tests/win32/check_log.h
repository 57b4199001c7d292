// The driver's record of its checks: one line a check, with what was seen
// when it failed, and a closing count.
#pragma once

#include <string>
#include <string_view>

class CheckLog {
public:
    // Returns whether it passed, so that a step can stop on a failure.
    bool Record(bool passed, std::string_view name, std::string_view detail = {});

    int Passed() const { return passed_; }
    int Failed() const { return failed_; }

    // "N passed, N failed" on a line of its own.
    void PrintSummary() const;

private:
    int passed_ = 0;
    int failed_ = 0;
};

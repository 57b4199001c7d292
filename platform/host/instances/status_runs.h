// The status-bar runs of a user, found without matching command lines: each
// run keeps a record in the user's private folder, named by its process id
// and start time and flocked for as long as it runs, and a Refresh is asked
// of it with SIGUSR1 once the record, the process's start time and owner, and
// (in the user's own folder) the record being open in that process all agree.
// A reused process id never matches a record's start time, and an ended run's
// record is no longer locked.
#pragma once

#include "host/base/file_descriptor.h"
#include "host/base/result.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// This process's record, from construction until destruction.
class StatusRunRecord {
public:
    explicit StatusRunRecord(const std::filesystem::path& folder);
    ~StatusRunRecord();
    StatusRunRecord(const StatusRunRecord&) = delete;
    StatusRunRecord& operator=(const StatusRunRecord&) = delete;

    // Done once the record is in place; otherwise fails saying why it is not.
    Result<void> InPlace() const { return problem_.empty() ? Result<void>() : Result<void>(Fail(problem_)); }

private:
    FileDescriptor folder_;
    FileDescriptor file_;  // holds the flock that says the run is alive
    std::string fileName_;
    std::string problem_;
    pid_t owner_;
};

struct RefreshOutcome {
    std::vector<pid_t> reached;         // the runs asked for a Refresh
    std::vector<std::string> problems;  // folders that could not be read
};

// The runs recorded in `folder`, a private folder of this user.
RefreshOutcome RefreshStatusRuns(const std::filesystem::path& folder);

// For root: every user's runs, in the folder "pellworth" of each user's
// runtime folder under `runtimeRoot` (/run/user/UID), where both folders and
// each record belong to that user and so does each process signalled. What
// it costs is bounded for each user's folder, whatever the user put there.
RefreshOutcome RefreshEveryUsersStatusRuns(const std::filesystem::path& runtimeRoot);

// The process's start time in clock ticks after boot (field 22 of
// /proc/PID/stat), if it is running.
std::optional<uint64_t> ProcessStartTime(pid_t pid);

}  // namespace host

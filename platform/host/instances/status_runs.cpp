// Records of status-bar runs. Files of the folder, named from numbers only:
//   <pid>-<start>.status       a running status-bar run's record, flocked by it
//   <pid>-<start>.status-new   one being made, renamed once it is locked
// <start> is the process's start time in clock ticks after boot. A record
// holds no bytes, so that it can be made on a full file system too.
#include "host/instances/status_runs.h"

#include "host/instances/private_folder.h"
#include "host/text/shown_text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <memory>
#include <string_view>

namespace host {

namespace {

constexpr std::string_view kRecordExtension = ".status";
constexpr std::string_view kPendingExtension = ".status-new";

// Whose folder is read. A user's own: its ended runs' records are removed,
// and a record counts only while its process holds it open. Another user's
// (root reaching every user's runs): nothing is removed, and the look is
// cheap and bounded whatever the user put there, since a record of that
// user's, for a live process of that user's, asks for no more than the user
// could do itself; the descriptors of the process are never walked (a
// process can hold thousands), and no more than kMostEntriesLookedAt names
// of the folder are read.
enum class Whose { Own, AnotherUsers };
constexpr int kMostEntriesLookedAt = 1024;

// A problem with the folder, said with the folder's name, as the registry of
// copies in the same folder says its own.
std::string InFolder(const std::filesystem::path& folder, const std::string& problem)
{
    return "copies registry " + ShownText(folder.native()) + ": " + problem;
}

std::string RecordFileName(pid_t pid, uint64_t start, std::string_view extension)
{
    return std::to_string(pid) + "-" + std::to_string(start) + std::string(extension);
}

template <typename Number>
std::optional<Number> ParseDecimal(std::string_view text)
{
    Number value{};
    if (text.empty() || (text.front() == '0' && text.size() > 1))
        return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

struct RecordName {
    pid_t pid;
    uint64_t start;
};

std::optional<RecordName> ParseRecordName(std::string_view name)
{
    if (name.size() > 64 || !name.ends_with(kRecordExtension))
        return std::nullopt;
    name.remove_suffix(kRecordExtension.size());
    size_t dash = name.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    std::optional<int> pid = ParseDecimal<int>(name.substr(0, dash));
    std::optional<uint64_t> start = ParseDecimal<uint64_t>(name.substr(dash + 1));
    if (!pid || *pid <= 0 || !start)
        return std::nullopt;
    return RecordName{static_cast<pid_t>(*pid), *start};
}

// A small file of a process's folder in /proc, whole. Opened by the pid
// under a descriptor of /proc, as any other process reads it: an emulator
// that answers paths of /proc/self (or its own pid) itself would give a
// start time of its own.
std::optional<std::string> ReadProcFile(pid_t pid, const char* name)
{
    FileDescriptor proc(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string path = std::to_string(pid) + "/" + name;
    FileDescriptor file(proc ? openat(proc.Get(), path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1);
    if (!file)
        return std::nullopt;
    std::string text;
    std::array<char, 1024> chunk{};
    for (;;) {
        ssize_t got = read(file.Get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0 || text.size() > 16384)
            break;
        text.append(chunk.data(), static_cast<size_t>(got));
    }
    return text;
}

// The effective uid of a running process (the second number of "Uid:").
std::optional<uid_t> ProcessOwner(pid_t pid)
{
    std::optional<std::string> status = ReadProcFile(pid, "status");
    if (!status)
        return std::nullopt;
    size_t line = status->find("\nUid:");
    if (line == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(*status).substr(line + 5);
    size_t real = rest.find_first_not_of(" \t");
    size_t realEnd = real == std::string_view::npos ? real : rest.find_first_of(" \t", real);
    size_t effective = realEnd == std::string_view::npos ? realEnd : rest.find_first_not_of(" \t", realEnd);
    size_t effectiveEnd = effective == std::string_view::npos ? effective : rest.find_first_of(" \t\n", effective);
    if (effectiveEnd == std::string_view::npos)
        return std::nullopt;
    std::optional<uint64_t> uid = ParseDecimal<uint64_t>(rest.substr(effective, effectiveEnd - effective));
    return uid ? std::optional<uid_t>(static_cast<uid_t>(*uid)) : std::nullopt;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the process has the record open, as the run that made it does: a
// record that names some other process of the user is not that process's.
bool HoldsOpen(pid_t pid, const struct stat& record)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(fds.c_str()), closedir);
    if (!dir)
        return false;
    int looked = 0;
    while (const dirent* item = readdir(dir.get())) {
        struct stat open {};
        if (item->d_name[0] != '.' && stat((fds + "/" + item->d_name).c_str(), &open) == 0 && SameFile(open, record))
            return true;
        if (++looked > 4096)
            break;
    }
    return false;
}

bool StillTheRun(pid_t pid, uint64_t start, uid_t owner, const struct stat& record, Whose whose)
{
    return ProcessStartTime(pid) == start && ProcessOwner(pid) == owner &&
           (whose == Whose::AnotherUsers || HoldsOpen(pid, record));
}

// SIGUSR1 to the process, only if it is still the recorded run. Through a
// pidfd, the process is held while it is checked, so the signal cannot go
// to another that took its id meanwhile.
bool AskForRefresh(pid_t pid, uint64_t start, uid_t owner, const struct stat& record, Whose whose)
{
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    FileDescriptor process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    if (process) {
        if (!StillTheRun(pid, start, owner, record, whose))
            return false;
        return syscall(SYS_pidfd_send_signal, process.Get(), SIGUSR1, nullptr, 0) == 0;
    }
    if (errno != ENOSYS)
        return false;
#endif
    return StillTheRun(pid, start, owner, record, whose) && kill(pid, SIGUSR1) == 0;
}

// Calls `visit(name, status)` for each record of `folder` that its run still holds;
// one that nobody holds is removed when the folder is our own.
// Only plain files of `owner` count.
template <typename Visit>
void ForEachLiveRecord(int folder, uid_t owner, Whose whose, Visit visit)
{
    const bool removeEnded = whose == Whose::Own;
    FileDescriptor listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(listing.Get()), closedir);
    if (!dir)
        return;
    listing.Release();
    int looked = 0;
    while (const dirent* item = readdir(dir.get())) {
        if (whose == Whose::AnotherUsers && ++looked > kMostEntriesLookedAt)
            break;
        std::optional<RecordName> name = ParseRecordName(item->d_name);
        if (!name)
            continue;
        FileDescriptor file(openat(folder, item->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status {};
        if (!file || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != owner)
            continue;
        if (flock(file.Get(), LOCK_SH | LOCK_NB) == 0) {
            struct stat named {};
            if (removeEnded && fstatat(folder, item->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(named, status))
                unlinkat(folder, item->d_name, 0);
            continue;
        }
        if (errno == EWOULDBLOCK)
            visit(*name, status);
    }
}

void RefreshIn(int folder, uid_t owner, Whose whose, RefreshOutcome& outcome)
{
    ForEachLiveRecord(folder, owner, whose, [&](const RecordName& name, const struct stat& record) {
        if (AskForRefresh(name.pid, name.start, owner, record, whose))
            outcome.reached.push_back(name.pid);
    });
}

}  // namespace

std::optional<uint64_t> ProcessStartTime(pid_t pid)
{
    std::optional<std::string> stat = ReadProcFile(pid, "stat");
    // The name in parentheses may hold spaces and parentheses: fields are
    // counted from the last ")", which is followed by field 3.
    size_t close = stat ? stat->rfind(')') : std::string::npos;
    if (close == std::string::npos)
        return std::nullopt;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    for (int field = 3; field < 22; ++field) {
        size_t space = rest.find(' ', 1);
        if (space == std::string_view::npos)
            return std::nullopt;
        rest = rest.substr(space);
    }
    rest.remove_prefix(1);
    return ParseDecimal<uint64_t>(rest.substr(0, rest.find(' ')));
}

StatusRunRecord::StatusRunRecord(const std::filesystem::path& folder) : owner_(getpid())
{
    PrivateFolder checked = OpenPrivateFolder(folder);
    if (!checked.problem.empty()) {
        problem_ = InFolder(folder, checked.problem);
        return;
    }
    folder_ = std::move(checked.descriptor);
    errno = 0;
    std::optional<uint64_t> start = ProcessStartTime(owner_);
    if (!start) {
        // Most often no descriptor left for /proc (EMFILE), which says so.
        const int error = errno;
        problem_ = std::string("this process's start time cannot be read from /proc") +
                   (error ? std::string(": ") + std::strerror(error) : std::string());
        return;
    }
    // Ended runs' records go first, so that they never pile up.
    ForEachLiveRecord(folder_.Get(), geteuid(), Whose::Own, [](const RecordName&, const struct stat&) {});

    // Made under a name that no one looks at, and renamed once locked: a
    // record is never seen unlocked while its run lives.
    std::string pending = RecordFileName(owner_, *start, kPendingExtension);
    std::string record = RecordFileName(owner_, *start, kRecordExtension);
    unlinkat(folder_.Get(), pending.c_str(), 0);
    file_ = FileDescriptor(
        openat(folder_.Get(), pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file_) {
        problem_ = InFolder(folder, std::string("cannot make the record: ") + std::strerror(errno));
        return;
    }
    if (flock(file_.Get(), LOCK_EX | LOCK_NB) != 0 || fchmod(file_.Get(), 0600) != 0 ||
        renameat(folder_.Get(), pending.c_str(), folder_.Get(), record.c_str()) != 0) {
        problem_ = InFolder(folder, std::string("cannot put the record in place: ") + std::strerror(errno));
        unlinkat(folder_.Get(), pending.c_str(), 0);
        file_ = FileDescriptor();
        return;
    }
    fileName_ = record;
}

StatusRunRecord::~StatusRunRecord()
{
    if (!fileName_.empty() && getpid() == owner_)
        unlinkat(folder_.Get(), fileName_.c_str(), 0);
}

RefreshOutcome RefreshStatusRuns(const std::filesystem::path& folder)
{
    RefreshOutcome outcome;
    PrivateFolder checked = OpenPrivateFolder(folder);
    if (!checked.problem.empty())
        outcome.problems.push_back(InFolder(folder, checked.problem));
    else
        RefreshIn(checked.descriptor.Get(), geteuid(), Whose::Own, outcome);
    return outcome;
}

RefreshOutcome RefreshEveryUsersStatusRuns(const std::filesystem::path& runtimeRoot)
{
    RefreshOutcome outcome;
    FileDescriptor root(open(runtimeRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(root ? fdopendir(dup(root.Get())) : nullptr, closedir);
    if (!dir) {
        outcome.problems.push_back(ShownText(runtimeRoot.native()) + " cannot be read: " + std::strerror(errno));
        return outcome;
    }
    // Each step is checked on the descriptor it leads to, never followed
    // through a link: a user's folders can lead only to that user's runs.
    const auto ownedFolder = [](int parent, const char* name, uid_t owner) {
        FileDescriptor folder(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (folder && (fstat(folder.Get(), &status) != 0 || status.st_uid != owner || (status.st_mode & 022) != 0))
            folder = FileDescriptor();
        return folder;
    };
    while (const dirent* item = readdir(dir.get())) {
        std::optional<uint64_t> uid = ParseDecimal<uint64_t>(item->d_name);
        if (!uid || *uid > 0xFFFFFFFEu)
            continue;
        const auto owner = static_cast<uid_t>(*uid);
        FileDescriptor runtime = ownedFolder(root.Get(), item->d_name, owner);
        FileDescriptor folder = runtime ? ownedFolder(runtime.Get(), "pellworth", owner) : FileDescriptor();
        if (folder)
            RefreshIn(folder.Get(), owner, Whose::AnotherUsers, outcome);
    }
    return outcome;
}

}  // namespace host

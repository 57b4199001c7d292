/*
 * Starts a child program in one of two ways and gathers figures about it. RunChild spawns it with
 * a pipe as standard output, drains the pipe to its end, then reaps the child for its status,
 * times and resource use. PeakResidentAtExitKb forks and traces it instead, steering it from stop
 * to stop until it can read the peak from /proc just before the process goes. Both build the
 * arguments and environment with the same helpers before the child exists, and both block until it
 * has ended.
 */
#include "child_process.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <spawn.h>
#include <csignal>
#include <fstream>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

// This process's environment with each "NAME=value" of `changes` put in.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view current(*entry);
        bool replaced = false;
        for (const std::string& change : changes) {
            // The '=' is part of the prefix compared, so a change "PATH=/x" replaces "PATH=/bin"
            // but leaves "PATHS=1" alone. A change without '=' replaces nothing, yet is still
            // appended below.
            const size_t equals = change.find('=');
            replaced = replaced || (equals != std::string::npos && current.starts_with(change.substr(0, equals + 1)));
        }
        if (!replaced)
            result.emplace_back(current);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

// The pointers borrow the strings' own buffers, so `strings` must outlive the result and stay
// unmodified. The null at the end is how exec finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The pipe's two ends, closed on exec and on destruction.
class Pipe {
public:
    // Close-on-exec keeps both original ends out of the child; the copy that dup2 makes on its
    // standard output does not inherit the flag and stays open.
    Pipe() { ok_ = pipe2(fds_, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        CloseWriteEnd();
        if (fds_[0] >= 0)
            close(fds_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Ok() const { return ok_; }
    int ReadEnd() const { return fds_[0]; }
    int WriteEnd() const { return fds_[1]; }
    void CloseWriteEnd()
    {
        if (fds_[1] >= 0)
            close(fds_[1]);
        // Marks the end as closed, so that the destructor does not close the number again after it
        // may have been reused.
        fds_[1] = -1;
    }

private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

// posix_spawn's file actions, destroyed with the object.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    ChildRun run;
    if (argv.empty()) {
        run.startError = "no program named";
        return run;
    }
    Pipe output;
    if (!output.Ok()) {
        run.startError = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), output.WriteEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(env);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int error = posix_spawnp(&pid, argPointers[0], actions.Get(), nullptr, argPointers.data(), envPointers.data());
    // The parent's copy must go before reading: while any write end is open, read() would never
    // report the end of the output.
    output.CloseWriteEnd();
    // posix_spawnp returns its error number instead of setting errno.
    if (error != 0) {
        run.startError = argv[0] + ": " + std::strerror(error);
        return run;
    }

    char buffer[4096];
    for (;;) {
        ssize_t got = read(output.ReadEnd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        std::string_view chunk(buffer, static_cast<size_t>(got));
        // Timed when the chunk holding the first newline arrives, and only once.
        if (!run.toFirstLine && chunk.find('\n') != std::string_view::npos)
            run.toFirstLine = std::chrono::steady_clock::now() - start;
        run.output.append(chunk);
    }

    int status = 0;
    rusage usage{};
    // Reaped only after the pipe is drained: a child blocked on a full pipe would never end. wait4
    // gives this child's usage alone, not that of all children so far.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.total = std::chrono::steady_clock::now() - start;
    // A child ended by SIGKILL (9) gives 137.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakResidentKb = usage.ru_maxrss;
    return run;
}

long PeakResidentAtExitKb(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    if (argv.empty())
        return 0;
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(env);
    const pid_t pid = fork();
    if (pid < 0)
        return 0;
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // Stopped at its exec (SIGTRAP) until the tracer has set its options.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execvpe(argPointers[0], argPointers.data(), envPointers.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent. A failed exec
        // ends here without the exec stop, so the peak stays 0.
        _exit(127);
    }
    long peak = 0;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR)
                continue;
            return peak;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return peak;
        if (!WIFSTOPPED(status))
            continue;
        int forward = 0;
        // An exit event carries SIGTRAP in the low byte and the event above it: 5 | 6 << 8 is
        // 0x605. It must be tested first, as WSTOPSIG alone would take it for the plain SIGTRAP
        // below.
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            // Ending, its memory still its own.
            std::ifstream file("/proc/" + std::to_string(pid) + "/status");
            // stol skips the blanks before the number and stops at the unit after it.
            for (std::string line; std::getline(file, line);)
                if (line.starts_with("VmHWM:"))
                    peak = std::stol(line.substr(6));
        } else if (WSTOPSIG(status) == SIGTRAP) {
            // The SIGTRAP of the exec stop is not passed on, since its default action would kill
            // the child.
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
        } else {
            // Any other signal was meant for the child and is delivered when it continues.
            forward = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(forward)));
    }
}

}  // namespace bench

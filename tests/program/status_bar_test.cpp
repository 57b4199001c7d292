// The program as a status bar runs it: build/pellworth --device-status as a
// separate process reading a power-supply folder that the test writes, its
// lines read from a pipe and parsed as JSON, signals sent as a bar (or a
// power-change rule) sends them.
#include "support/descriptor_limit.h"
#include "support/json_value.h"
#include "support/process_idle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A power-supply folder as the kernel lays it out: a battery and a mains
// supply, each attribute a file holding one value.
class SupplyFolder {
public:
    explicit SupplyFolder(const fs::path& root) : root_(root)
    {
        fs::create_directories(root_ / "BAT0");
        fs::create_directories(root_ / "AC");
        Write("BAT0", "type", "Battery");
        Write("AC", "type", "Mains");
        Set(false, 40);
    }
    void Set(bool onCharger, int level)
    {
        Write("AC", "online", onCharger ? "1" : "0");
        Write("BAT0", "status", onCharger ? "Charging" : "Discharging");
        Write("BAT0", "capacity", std::to_string(level));
    }

private:
    void Write(const std::string& supply, const std::string& attribute, const std::string& value)
    {
        std::ofstream(root_ / supply / attribute) << value << "\n";
    }
    fs::path root_;
};

// How a bar hands the run its standard output: a pipe (most bars), one end
// of a stream socket that is its standard input too (tmux's #(...) jobs), a
// pipe with another pipe as standard input that the bar writes clicks to, or
// a datagram socket.
enum class BarOutput { Pipe, Socket, PipeAndClicks, Datagram };

// The running status front-end: its standard output is the read end of a
// pipe (or the other end of a socket) held here; standard error goes to a file.
class StatusRun {
public:
    // `options` follow --device-status unless they name it themselves;
    // `shell` runs the command through sh -c, as some bars do; `descriptors`
    // (0: none) limits the run to that many, the standard three with them.
    StatusRun(const fs::path& work, std::vector<std::string> options, bool shell = false,
              BarOutput output = BarOutput::Pipe, rlim_t descriptors = 0)
        : errPath_(work / ("status" + std::to_string(serial_++) + ".err"))
    {
        int pipeFds[2];
        int clickFds[2] = {-1, -1};
        const bool socket = output == BarOutput::Socket || output == BarOutput::Datagram;
        const int made = !socket ? pipe2(pipeFds, O_CLOEXEC)
                                 : socketpair(AF_UNIX, (output == BarOutput::Socket ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC,
                                              0, pipeFds);
        if (made != 0 || (output == BarOutput::PipeAndClicks && pipe2(clickFds, O_CLOEXEC) != 0))
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
            dup2(pipeFds[1], STDOUT_FILENO);
            if (!freopen(errPath_.c_str(), "w", stderr))
                _exit(126);
            if (output == BarOutput::Socket           ? dup2(pipeFds[1], STDIN_FILENO) < 0
                : output == BarOutput::PipeAndClicks ? dup2(clickFds[0], STDIN_FILENO) < 0
                                                     : !freopen("/dev/null", "r", stdin))
                _exit(126);
            const rlimit limit{descriptors, descriptors};
            if (descriptors > 0 && (close_range(3, ~0U, 0) != 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0))
                _exit(126);
            std::vector<std::string> args{PELLWORTH_PROGRAM};
            if (std::find(options.begin(), options.end(), "--device-status") == options.end())
                args.push_back("--device-status");
            args.insert(args.end(), options.begin(), options.end());
            if (shell) {
                std::string command;
                for (const std::string& arg : args)
                    command += "'" + arg + "' ";
                // "; :" keeps the shell there, as the program's parent.
                args = {"/bin/sh", "-c", command + "; :"};
            }
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(pipeFds[1]);
        out_ = pipeFds[0];
        if (clickFds[0] >= 0)
            close(clickFds[0]);
        clicks_ = clickFds[1];
    }
    ~StatusRun()
    {
        if (out_ >= 0)
            close(out_);
        if (clicks_ >= 0)
            close(clicks_);
        if (!status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    StatusRun(const StatusRun&) = delete;
    StatusRun& operator=(const StatusRun&) = delete;

    pid_t Pid() const { return pid_; }
    // Never once the run is reaped: its process id may be another's by then.
    void Signal(int signal) const
    {
        if (!status_)
            kill(pid_, signal);
    }
    // Whether the run sleeps (in its wait) within `within`, rather than runs on.
    bool Sleeps(std::chrono::milliseconds within = 5s) const
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        do {
            const std::string stat = ReadFile("/proc/" + std::to_string(pid_) + "/stat");
            const size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S')
                return true;
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // The next line, without its line feed; nothing if none comes in time.
    std::optional<std::string> NextLine(std::chrono::milliseconds within = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            if (size_t end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t got = read(out_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            pending_.append(chunk, static_cast<size_t>(got));
        }
    }

    // The next line, parsed; a failure names what came instead.
    json::Object NextObject()
    {
        const std::optional<std::string> line = NextLine();
        if (!line) {
            ADD_FAILURE() << "no line came; standard error: " << ReadFile(errPath_);
            return {};
        }
        const json::ParseResult parsed = json::Parse(*line);
        if (!parsed.value || !parsed.value->AsObject()) {
            ADD_FAILURE() << "not a JSON object (" << parsed.error << "): " << *line;
            return {};
        }
        return *parsed.value->AsObject();
    }

    // The bar's end of the output, for what it does there before it goes.
    int BarEnd() const { return out_; }
    // The bar's end of the run's standard input (BarOutput::PipeAndClicks).
    void WriteInput(std::string_view text) const
    {
        ASSERT_EQ(write(clicks_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseInput()
    {
        close(clicks_);
        clicks_ = -1;
    }

    void CloseOutput()
    {
        close(out_);
        out_ = -1;
    }

    // The exit status (128 + signal if killed), or nothing if the program
    // has not ended in time.
    std::optional<int> Ended(std::chrono::milliseconds within = 5s)
    {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    std::string Errors() const { return ReadFile(errPath_); }

private:
    fs::path errPath_;
    pid_t pid_ = -1;
    int out_ = -1;
    int clicks_ = -1;
    std::string pending_;
    std::optional<int> status_;
    static inline int serial_ = 0;
};

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

// A run of the program to its end, in the test's runtime folder; its output
// goes to a file read back, or where `output` names (a closed standard
// output for "-").
Finished RunToEnd(const fs::path& work, std::vector<std::string> arguments, const std::string& output = {})
{
    const fs::path out = work / "run.out", err = work / "run.err";
    std::ofstream(out).close();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
        const bool outputSet = output == "-" ? close(STDOUT_FILENO) == 0
                                             : freopen(output.empty() ? out.c_str() : output.c_str(), "w", stdout) != nullptr;
        if (!outputSet || !freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "r", stdin))
            _exit(126);
        arguments.insert(arguments.begin(), PELLWORTH_PROGRAM);
        std::vector<char*> argv;
        for (std::string& arg : arguments)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadFile(out), ReadFile(err)};
}

// A process that dies of SIGUSR1 (the default action), started with `words`
// in its command line.
pid_t Bystander(const std::vector<std::string>& words)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // A group of its own, ended whole; nothing of the test's output held.
        setpgid(0, 0);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        std::vector<std::string> args{"/bin/sh", "-c", "sleep 60; :"};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Field 22 of /proc/PID/stat, counted from the end of the name.
std::optional<uint64_t> ProcessStart(pid_t pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; i++) {
    }
    return field.empty() ? std::nullopt : std::optional<uint64_t>(std::stoull(field));
}

bool StillRunning(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

std::string Text(const json::Object& line, const char* member)
{
    auto it = line.find(member);
    return it != line.end() && it->second.String() ? *it->second.String() : "(no string " + std::string(member) + ")";
}

std::optional<double> Percentage(const json::Object& line)
{
    auto it = line.find("percentage");
    if (it == line.end() || !it->second.Number())
        return std::nullopt;
    return *it->second.Number();
}

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "pellworth-status-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        supplies_ = work_ / "power_supply";
    }
    void TearDown() override { fs::remove_all(work_); }

    std::vector<std::string> Options(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> options{"--device-sysfs", supplies_.string()};
        options.insert(options.end(), more.begin(), more.end());
        return options;
    }

    fs::path work_;
    fs::path supplies_;
};

// On the real clock nothing ticks within the test, so every line after the
// first comes from SIGUSR1.
TEST_F(StatusBarTest, ALineAtStartAndOneForEachRefreshThatSIGUSR1Asks)
{
    SupplyFolder supplies(supplies_);
    StatusRun run(work_, Options());

    json::Object first = run.NextObject();
    EXPECT_EQ(Text(first, "class"), "battery");
    EXPECT_EQ(Percentage(first), 40);
    EXPECT_EQ(Text(first, "text"), "16h:15m");
    EXPECT_EQ(Text(first, "tooltip"), " battery level : 40%\r\n start level : 0%\r\n time running: 0h:0m\r\n"
                                      " time left: 16h:15m\r\n \r\nthe longer i run, the better this guess gets");

    run.Signal(SIGUSR1);
    json::Object refreshed = run.NextObject();
    EXPECT_NE(Text(refreshed, "tooltip").find("start level : 40%\r\n time running: 0h:0m"), std::string::npos)
        << "a refresh without a tick: " << Text(refreshed, "tooltip");
    // The same report again leaves the view as it was: no line.
    run.Signal(SIGUSR1);
    EXPECT_EQ(run.NextLine(500ms), std::nullopt) << "a refresh that left the view as it was";

    supplies.Set(true, 41);
    run.Signal(SIGUSR1);
    json::Object charging = run.NextObject();
    EXPECT_EQ(Text(charging, "class"), "charging");
    EXPECT_EQ(Percentage(charging), 41);
    EXPECT_TRUE(Text(charging, "text").starts_with("\xE2\x9A\xA1 ")) << Text(charging, "text");
    EXPECT_NE(Text(charging, "tooltip").find(" charging  level : 41%"), std::string::npos) << Text(charging, "tooltip");

    // A bar restarted: the program notices the closed pipe at once and ends.
    run.CloseOutput();
    EXPECT_EQ(run.Ended(2s), 0) << run.Errors();
    EXPECT_EQ(run.Errors(), "");
    EXPECT_TRUE(fs::is_empty(work_ / "pellworth")) << "a status run is a device of its own, and its record went with it";
}

// A bar that goes closes its end of the output; the run ends at once, not
// at its next line (a minute away, or never while the level stays at 100),
// whatever the bar did on that end before.
TEST_F(StatusBarTest, ABarThatGoesEndsTheRunAtOnceWhateverItDidOnTheOutputFirst)
{
    SupplyFolder supplies(supplies_);
    const struct {
        const char* what;
        BarOutput output;
        std::function<void(int barEnd)> before;
        std::chrono::milliseconds within = 2s;
    } cases[] = {
        {"a pipe, closed", BarOutput::Pipe, [](int) {}},
        // No wait shows a datagram peer's going: it is looked for each second.
        {"a datagram socket, closed", BarOutput::Datagram, [](int) {}, 3s},
        {"a pipe, with clicks on standard input", BarOutput::PipeAndClicks, [](int) {}},
        {"a socket, closed", BarOutput::Socket, [](int) {}},
        {"a socket whose bar shut down its writing first, as tmux does for a job", BarOutput::Socket,
         [](int barEnd) { shutdown(barEnd, SHUT_WR); }},
        {"a socket to which the bar wrote a click first", BarOutput::Socket,
         [](int barEnd) { ASSERT_EQ(write(barEnd, "{\"button\":1}\n", 13), 13); }},
    };
    std::string leftOut;
    for (const auto& c : cases) {
#if defined(PELLWORTH_PROGRAM_EMULATED)
        // The emulator passes on no sock_diag answer, so the peer's going is
        // seen only at the next line.
        if (c.output == BarOutput::Datagram) {
            leftOut += std::string(c.what) + " (the emulator answers no sock_diag request) ";
            continue;
        }
#endif
        StatusRun run(work_, Options(), false, c.output);
        EXPECT_EQ(Text(run.NextObject(), "text"), "16h:15m") << c.what;
        c.before(run.BarEnd());
        EXPECT_TRUE(support::WaitUntilIdle(run.Pid())) << c.what << ": never back in its wait";
        run.CloseOutput();
        EXPECT_EQ(run.Ended(c.within), 0) << c.what << ": " << run.Errors();
        EXPECT_EQ(run.Errors(), "") << c.what;
        EXPECT_TRUE(fs::is_empty(work_ / "pellworth")) << c.what << ": its record left behind";
    }
    if (!leftOut.empty())
        GTEST_SKIP() << "every other case ran; left out: " << leftOut;
}

TEST_F(StatusBarTest, OnAFastClockEachTickThatChangesTheViewGivesALine)
{
    SupplyFolder supplies(supplies_);
    // A minute every 10 ms.
    StatusRun run(work_, Options({"--device-speed", "6000"}));
    json::Object previous = run.NextObject();
    for (int i = 0; i < 5; i++) {
        json::Object next = run.NextObject();
        EXPECT_NE(Text(next, "tooltip"), Text(previous, "tooltip")) << "line " << i + 2 << " repeats the view";
        previous = next;
    }
    supplies.Set(false, 12);
    bool seen = false;
    for (int i = 0; i < 50 && !seen; i++)
        seen = Percentage(run.NextObject()) == 12;
    EXPECT_TRUE(seen) << "the new reading reached a line";
    run.CloseOutput();
    EXPECT_EQ(run.Ended(2s), 0) << run.Errors();
}

TEST_F(StatusBarTest, StopSignalsEndInOrderEvenWithARefreshBehindThemAndThePlainFormatIsTheShortText)
{
    SupplyFolder supplies(supplies_);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        StatusRun run(work_, Options({"--device-status-format", "plain"}));
        EXPECT_EQ(run.NextLine(), "16h:15m") << "signal " << signal;
        run.Signal(signal);
        // A refresh asked for while the program closes is no kill.
        run.Signal(SIGUSR1);
        EXPECT_EQ(run.Ended(2s), 0) << "signal " << signal << ": " << run.Errors();
        EXPECT_EQ(run.Errors(), "") << "signal " << signal;
    }
}

// The Refresh request finds status-bar runs by their records, whatever their
// options' order or the shell around them, and signals nothing else: not
// the shell, not a process with the words in its command line, not one that
// a record names but that does not hold it.
TEST_F(StatusBarTest, DeviceRefreshReachesEveryStatusRunAndNoOtherProcess)
{
#ifdef PELLWORTH_PROGRAM_EMULATED
    GTEST_SKIP() << "under an emulator, /proc shows the emulator's start time and descriptors";
#endif
    SupplyFolder supplies(supplies_);
    StatusRun first(work_, Options());
    StatusRun last(work_, {"--device-power", "simulated", "--device-status-format", "plain", "--device-status"});
    StatusRun wrapped(work_, Options({"--device-status-format=plain"}), true);
    EXPECT_EQ(Text(first.NextObject(), "text"), "16h:15m");
    EXPECT_EQ(last.NextLine(), "32h:55m");
    EXPECT_EQ(wrapped.NextLine(), "16h:15m");

    const pid_t words = Bystander({"pellworth", "--device-status"});
    const pid_t named = Bystander({"pellworth", "--device-power", "simulated", "--device-status"});
    // A record made by hand for a process that is no status-bar run, with
    // its true start time, locked as a run locks its own.
    std::optional<uint64_t> start;
    for (int i = 0; i < 100 && !(start = ProcessStart(named)); i++)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(start);
    const fs::path forged = work_ / "pellworth" / (std::to_string(named) + "-" + std::to_string(*start) + ".status");
    const int forgedFd = open(forged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(forgedFd, 0);
    ASSERT_EQ(flock(forgedFd, LOCK_EX), 0);

    const Finished refresh = RunToEnd(work_, {"--device-refresh"});
    EXPECT_EQ(refresh.status, 0) << refresh.err;
    EXPECT_EQ(refresh.err, "");
    EXPECT_TRUE(refresh.out.starts_with("pellworth: asked 3 status-bar runs for a Refresh (processes "))
        << refresh.out;
    for (pid_t pid : {first.Pid(), last.Pid()}) {
        std::string spaced = " ";  // appended, not " " + ...: GCC 12 at -O3 warns of an overlapping copy there
        spaced += std::to_string(pid);
        EXPECT_NE(refresh.out.find(spaced), std::string::npos) << pid << ": " << refresh.out;
    }
    EXPECT_EQ(refresh.out.find(" " + std::to_string(wrapped.Pid()) + " "), std::string::npos)
        << "the shell around a run is not signalled: " << refresh.out;

    // Each run answered with a fresh report: its start level is now its level.
    EXPECT_EQ(Percentage(first.NextObject()), 40);
    EXPECT_EQ(last.NextLine(), "32h:55m") << "the refreshed report's time left";
    EXPECT_EQ(wrapped.NextLine(), "16h:15m");
    EXPECT_TRUE(StillRunning(words)) << "a process with the words in its command line";
    EXPECT_TRUE(StillRunning(named)) << "a process that a record names but that does not hold it";
    kill(-words, SIGKILL);
    kill(-named, SIGKILL);
    waitpid(words, nullptr, 0);
    waitpid(named, nullptr, 0);
    close(forgedFd);
    fs::remove(forged);

    for (StatusRun* run : {&first, &last, &wrapped}) {
        run->CloseOutput();
        EXPECT_EQ(run->Ended(2s), 0) << run->Errors();
    }
    const Finished none = RunToEnd(work_, {"--device-refresh"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "pellworth: no status-bar run of this user was found in " + (work_ / "pellworth").string() +
                            "; nothing was refreshed\n");
    EXPECT_TRUE(fs::is_empty(work_ / "pellworth"));
}

// A registry folder that cannot be used leaves the runs unreachable; both
// the run and --device-refresh say so, naming the folder.
TEST_F(StatusBarTest, AFolderThatCannotBeUsedIsNamedByTheRunAndByDeviceRefresh)
{
    const fs::path folder = work_ / "pellworth";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string problem;
    } cases[] = {
        {"a folder open to other users",
         [&] {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
         },
         "is open to other users (mode 0755); it must be 0700"},
        {"a plain file in its place", [&] { std::ofstream(folder) << "x"; }, "is not a folder"},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        c.make();
        const std::string problem = "copies registry " + folder.string() + ": " + c.problem;
        StatusRun run(work_, {"--device-power", "simulated", "--device-status-format", "plain"});
        EXPECT_EQ(run.NextLine(), "32h:55m") << c.what;
        const Finished refresh = RunToEnd(work_, {"--device-refresh"});
        EXPECT_EQ(refresh.status, 1) << c.what;
        EXPECT_EQ(refresh.err, "pellworth: cannot look for status-bar runs: " + problem +
                                   "\npellworth: no status-bar run of this user was found in " + folder.string() +
                                   "; nothing was refreshed\n")
            << c.what;
        run.CloseOutput();
        EXPECT_EQ(run.Ended(2s), 0) << c.what;
        EXPECT_EQ(run.Errors(), "pellworth: device: --device-refresh cannot reach this run: " + problem + "\n")
            << c.what;
    }
}

// A folder whose name holds control bytes is named with them escaped, by
// the run and by --device-refresh alike, never sent on to the terminal.
TEST_F(StatusBarTest, AFolderNamedWithControlBytesIsShownEscaped)
{
    const fs::path runtime = work_ / "run\x1b]0;titled\x07";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    std::ofstream(runtime / "pellworth") << "x";
    const std::string shown = "\"" + work_.string() + "/run\\x1b]0;titled\\x07/pellworth\"";
    StatusRun run(runtime, {"--device-power", "simulated", "--device-status-format", "plain"});
    EXPECT_EQ(run.NextLine(), "32h:55m");
    const Finished refresh = RunToEnd(runtime, {"--device-refresh"});
    EXPECT_EQ(refresh.status, 1);
    EXPECT_EQ(refresh.err, "pellworth: cannot look for status-bar runs: copies registry " + shown +
                               ": is not a folder\npellworth: no status-bar run of this user was found in " + shown +
                               "; nothing was refreshed\n");
    run.CloseOutput();
    EXPECT_EQ(run.Ended(2s), 0);
    EXPECT_EQ(run.Errors(), "pellworth: device: --device-refresh cannot reach this run: copies registry " + shown +
                                ": is not a folder\n");
}

// Under a tight limit on descriptors the run goes on: it names what it could
// not do and why (no descriptor left), and SIGUSR1 still refreshes it, even
// with no descriptor left to take the signal through.
TEST_F(StatusBarTest, UnderATightDescriptorLimitTheRunSaysWhyAndSIGUSR1StillRefreshes)
{
    if (const char* why = support::WhyNoTightDescriptorLimit())
        GTEST_SKIP() << why;
    const std::string folder = (work_ / "pellworth").string();
    const struct {
        rlim_t descriptors;
        std::string problem;
    } cases[] = {
        // None for the signals' descriptors, nor for the registry's folder.
        {3, "copies registry " + folder + ": cannot open the folder: Too many open files"},
        // The folder open, none left to read the start time through /proc.
        {5, "this process's start time cannot be read from /proc: Too many open files"},
    };
    std::string leftOut;
    for (const auto& c : cases) {
#if !defined(PELLWORTH_PROGRAM_STATIC)
        // The loader itself needs a fourth to open the shared libraries.
        if (c.descriptors < 4) {
            leftOut += std::to_string(c.descriptors) + " descriptors (a program linked against shared libraries "
                       "cannot be loaded with them) ";
            continue;
        }
#endif
        fs::remove_all(work_ / "pellworth");
        StatusRun run(work_, {"--device-power", "simulated"}, false, BarOutput::Pipe, c.descriptors);
        json::Object first = run.NextObject();
        EXPECT_NE(Text(first, "tooltip").find("start level : 0%"), std::string::npos) << c.descriptors;
        EXPECT_TRUE(run.Sleeps()) << c.descriptors << " descriptors: the wait does not end at once, over and over";
        run.Signal(SIGUSR1);
        json::Object refreshed = run.NextObject();
        EXPECT_NE(Text(refreshed, "tooltip").find("start level : 80%"), std::string::npos)
            << c.descriptors << " descriptors: " << Text(refreshed, "tooltip");
        run.CloseOutput();
        EXPECT_EQ(run.Ended(2s), 0) << c.descriptors;
        EXPECT_EQ(run.Errors(), "pellworth: device: --device-refresh cannot reach this run: " + c.problem + "\n")
            << c.descriptors;
    }
    if (!leftOut.empty())
        GTEST_SKIP() << "every other case ran; left out: " << leftOut;
}

// Every state of the battery, as a bar reads the running program's first
// line in each format: a report's time left and its class by the level, the
// levels the program writes no report for (100%), and readings it cannot
// tell, where the tooltip says what the device reads.
TEST_F(StatusBarTest, EachStateOfTheBatteryIsALineABarCanShow)
{
    auto supply = [](const fs::path& root, const std::string& name, std::vector<std::pair<std::string, std::string>> files) {
        fs::create_directories(root / name);
        for (const auto& [file, value] : files)
            std::ofstream(root / name / file) << value << "\n";
    };
    auto battery = [&](bool onCharger, int level) {
        return [=](const fs::path& root) {
            supply(root, "AC", {{"type", "Mains"}, {"online", onCharger ? "1" : "0"}});
            supply(root, "BAT0", {{"type", "Battery"}, {"status", onCharger ? "Charging" : "Discharging"},
                                  {"capacity", std::to_string(level)}});
        };
    };
    const std::string mark = "\xE2\x9A\xA1 ";
    const struct {
        const char* what;
        std::function<void(const fs::path&)> makeFolder;
        std::string text;  // a prefix of the text where it ends in a time left
        std::string cssClass;
        std::optional<int> percentage;
        std::string tooltip;  // where it is not the report: the whole tooltip
        bool urgent = false;
    } cases[] = {
        {"on battery", battery(false, 40), "16h:15m", "battery", 40, ""},
        {"on the charger", battery(true, 41), mark, "charging", 41, ""},
        {"on battery at the warning level", battery(false, 20), "", "warning", 20, ""},
        {"on battery at the critical level", battery(false, 10), "", "critical", 10, "", true},
        {"on battery below it", battery(false, 3), "", "critical", 3, "", true},
        {"low, on the charger", battery(true, 3), mark, "charging", 3, ""},
        {"full on the charger: the program writes no report", battery(true, 100), "full", "full", 100,
         "battery full: the device reads 100%, on the charger"},
        {"full on battery", battery(false, 100), "full", "full", 100, "battery full: the device reads 100%, on battery"},
        {"no battery, only a charger",
         [&](const fs::path& root) { supply(root, "AC", {{"type", "Mains"}, {"online", "1"}}); }, "no battery",
         "unknown", std::nullopt, "no battery: the device finds none in this machine, on the charger"},
        {"an empty power-supply folder", [](const fs::path& root) { fs::create_directories(root); }, "no battery",
         "unknown", std::nullopt, "no battery: the device finds none in this machine"},
        {"no power-supply folder at all", [](const fs::path&) {}, "?", "unknown", std::nullopt,
         "the device cannot tell the battery's level"},
        {"a battery that gives no capacity",
         [&](const fs::path& root) { supply(root, "BAT0", {{"type", "Battery"}}); }, "?", "unknown", std::nullopt,
         "the device cannot tell the battery's level"},
    };
    for (const auto& c : cases) {
        fs::remove_all(supplies_);
        c.makeFolder(supplies_);
        StatusRun run(work_, Options());
        json::Object line = run.NextObject();
        EXPECT_TRUE(Text(line, "text").starts_with(c.text)) << c.what << ": " << Text(line, "text");
        EXPECT_EQ(Text(line, "class"), c.cssClass) << c.what;
        ASSERT_NE(line.find("percentage"), line.end()) << c.what;
        EXPECT_EQ(Percentage(line), c.percentage) << c.what;
        if (c.tooltip.empty())
            EXPECT_NE(Text(line, "tooltip").find("level : " + std::to_string(*c.percentage) + "%"), std::string::npos)
                << c.what << ": the report as it is: " << Text(line, "tooltip");
        else
            EXPECT_EQ(Text(line, "tooltip"), c.tooltip) << c.what;
        run.CloseOutput();
        EXPECT_EQ(run.Ended(2s), 0) << c.what << ": " << run.Errors();

        // i3blocks' line: the same text, urgent where the class is critical.
        StatusRun block(work_, Options({"--device-status-format", "i3blocks"}));
        const std::optional<std::string> i3blocks = block.NextLine();
        ASSERT_TRUE(i3blocks) << c.what << ": " << block.Errors();
        const std::string expected = "{\"full_text\":\"" + Text(line, "text") + "\"" +
                                     (c.urgent ? ",\"urgent\":\"true\"" : "") + "}";
        EXPECT_EQ(*i3blocks, expected) << c.what;
        block.CloseOutput();
        EXPECT_EQ(block.Ended(2s), 0) << c.what << ": " << block.Errors();
    }
}

// The level reaches 100% and leaves it: the program leaves its last report
// in the view meanwhile, the line says what the device reads, and follows
// the charger being pulled at 100% though the view does not change.
TEST_F(StatusBarTest, AtFullTheLineFollowsTheDeviceAndTheReportComesBackBelowIt)
{
    SupplyFolder supplies(supplies_);
    supplies.Set(true, 99);
    StatusRun run(work_, Options());
    EXPECT_EQ(Text(run.NextObject(), "class"), "charging");
    supplies.Set(true, 100);
    run.Signal(SIGUSR1);
    json::Object full = run.NextObject();
    EXPECT_EQ(Text(full, "text"), "full");
    EXPECT_EQ(Text(full, "tooltip"), "battery full: the device reads 100%, on the charger");
    supplies.Set(false, 100);
    run.Signal(SIGUSR1);
    EXPECT_EQ(Text(run.NextObject(), "tooltip"), "battery full: the device reads 100%, on battery");
    supplies.Set(false, 99);
    run.Signal(SIGUSR1);
    json::Object report = run.NextObject();
    EXPECT_EQ(Text(report, "class"), "battery");
    EXPECT_EQ(Percentage(report), 99);
    EXPECT_NE(Text(report, "tooltip").find(" battery level : 99%"), std::string::npos) << Text(report, "tooltip");
    run.CloseOutput();
    EXPECT_EQ(run.Ended(2s), 0) << run.Errors();
}

// A bar that writes clicks to the run's standard input: a click presses
// Refresh, split over writes or not; anything else is passed over, and the
// input's end stops only the reading.
TEST_F(StatusBarTest, AClickOnStandardInputRefreshesAndAnythingElseThereIsPassedOver)
{
    SupplyFolder supplies(supplies_);
    StatusRun run(work_, Options(), false, BarOutput::PipeAndClicks);
    EXPECT_EQ(Percentage(run.NextObject()), 40);
    supplies.Set(false, 39);
    run.WriteInput("hello\n\n{\"name\":\"pellworth\"}\n[\n" + std::string(10000, 'x') + "\"button\":1}\n");
    EXPECT_EQ(run.NextLine(500ms), std::nullopt) << "a line that is no click refreshed";
    run.WriteInput(",{\"name\":\"pellworth\",\"button\":1,");
    run.WriteInput("\"x\":5,\"y\":3}\n");
    EXPECT_EQ(Percentage(run.NextObject()), 39) << "a click, in two writes";
    supplies.Set(false, 38);
    run.CloseInput();
    run.Signal(SIGUSR1);
    EXPECT_EQ(Percentage(run.NextObject()), 38) << "the run goes on after its input ended";
    run.CloseOutput();
    EXPECT_EQ(run.Ended(2s), 0) << run.Errors();
    EXPECT_EQ(run.Errors(), "");
}

// A write that fails because the reader went away is the normal end; one
// that fails otherwise ends with 3 and says why, for the status lines and
// for --device-refresh's count alike.
TEST_F(StatusBarTest, AnOutputThatFailsOtherwiseThanByItsReadersGoingEndsWithThree)
{
    SupplyFolder supplies(supplies_);
    const struct {
        const char* what;
        std::string output;
        std::string error;
    } cases[] = {
        {"a full disk", "/dev/full", "No space left on device"},
        {"a closed standard output", "-", "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        const Finished status = RunToEnd(work_, {"--device-status", "--device-sysfs", supplies_.string()}, c.output);
        EXPECT_EQ(status.status, 3) << c.what << ": " << status.err;
        EXPECT_EQ(status.err, "pellworth: device: standard output cannot be written (" + c.error + "); the run was ended\n")
            << c.what;

        StatusRun run(work_, Options());
        EXPECT_EQ(Percentage(run.NextObject()), 40);
        const Finished refresh = RunToEnd(work_, {"--device-refresh"}, c.output);
        EXPECT_EQ(refresh.status, 3) << c.what << ": " << refresh.err;
        EXPECT_EQ(refresh.err, "pellworth: standard output cannot be written (" + c.error + ")\n") << c.what;
        EXPECT_EQ(Percentage(run.NextObject()), 40) << c.what << ": the run was asked all the same";
        run.CloseOutput();
        EXPECT_EQ(run.Ended(2s), 0) << c.what << ": " << run.Errors();
    }
}

}  // namespace
